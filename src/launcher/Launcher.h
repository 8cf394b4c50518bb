#pragma once

#include <QString>

#include "face/Pallix.h"
#include "platform/Desktop.h"
#include "platform/Shell.h"
#include "state/Codeset.h"
#include "state/LaunchState.h"
#include "upload/Upload.h"

namespace pallix {

// The application launcher: starts the current codeset's application once the codeset has been
// uploaded (through link files, `.pxl`, that name it), the Launch button that asks for that, and
// the web button that opens the maker's web site.
class Launcher {
public:
    // A link file may name another link file; a chain longer than this is taken for a circle.
    static constexpr int kMaxLinkFiles = 8;

    // `CustomMode` belongs to the main window (1 custom codeset mode); `WinVersion` to the send
    // path (98 on the Windows 9x family).
    Launcher(Pallix& window, Connection& connection, Codeset& codeset, LaunchState& launch,
             Upload& upload, short& CustomMode, const short& WinVersion, Shell& shell,
             Desktop& desktop);

    // Opens `target` with the desktop's "open" action, under the wait cursor. A failure is shown
    // to the user and goes no further.
    void ExecuteLink(const QString& target);

    // Replaces LaunchTarget by the first field of the link file that it names (read only when it
    // is a regular file, and only its first MiB). A file that cannot be read, or whose first field
    // can name no program, is reported and LaunchTarget keeps the link file's path; returns
    // whether it was replaced.
    bool ReadLinkFile();

    // The last step of a completed upload while LaunchAfterUpload is set: selects custom mode,
    // follows link files, makes the target's folder the current folder, starts the target and
    // ends the program. A start that fails is reported (naming the target and the reason) and
    // the program ends all the same. With no application ("None", or nothing at all) it does
    // nothing and the upload finishes as usual.
    void StartLaunchTarget();

    // The Launch button: beeps when the codeset has no application or an exchange with the
    // device runs, otherwise asks for a launch after upload, selects custom mode and runs the
    // upload as the Upload button does.
    void imgLaunch_Click();

    // The web button: opens the maker's web site, but only while the device is idle (the status
    // caption reads "Pallix Ready" or "Connection Failed"); otherwise the click does nothing.
    void Image20_Click();

    // Whether a path names a link file (".pxl" in any letter case).
    static bool isLinkFile(const QString& path);

private:
    void selectCustomMode();
    // Tells the user why the target could not be started, and ends the program.
    void failedStart(const QString& reason);

    Pallix& window_;
    Connection& connection_;
    Codeset& codeset_;
    LaunchState& launch_;
    Upload& upload_;
    short& customMode_;
    const short& winVersion_;
    Shell& shell_;
    Desktop& desktop_;
};

}  // namespace pallix
