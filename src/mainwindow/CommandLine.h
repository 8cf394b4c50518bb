#pragma once

#include <QString>
#include <QStringView>

#include "mainwindow/CommandArgs.h"

namespace pallix {

class Pallix;
class Connection;
class Selector;
class Upload;
class Desktop;
class EventPump;
class CodesetStore;
struct Codeset;
struct LaunchState;

// The program's command line: the switches that make it load a codeset, upload it and end
// without any user action, as it starts at log-on. A switch counts as present wherever its text
// occurs in the upper-cased argument text, whatever surrounds it.
//   /A           automatic upload of a codeset loaded at start-up, then the program ends
//   /P letter    with /A: the codeset of that letter (A to O); without a letter default.pxz
//   /S           with /P and /A: silent start, in a window of the smallest size
//   /L           start the codeset's application after the upload
//   /B           bypass: each handshake's first attempt answers itself; an upload is not repeated
// The flags it sets belong to their owners: SilentMode and BypassMode to the connection,
// LaunchAfterUpload to the launcher; it owns CmdAutoUpload.
class CommandLine {
public:
    static inline const QString kAuto = QStringLiteral("/A");
    static inline const QString kLaunch = QStringLiteral("/L");
    static inline const QString kBypass = QStringLiteral("/B");

    CommandLine(Pallix& window, Connection& connection, LaunchState& launch, Codeset& codeset,
                CodesetStore& store, Selector& selector, Upload& upload, EventPump& pump,
                Desktop& desktop);

    short CmdAutoUpload = 0;  // -1: the command line holds /A

    // The argument text in upper case.
    const QString& text() const { return text_; }
    // Whether the switch's text occurs in the argument text.
    bool holds(QStringView switchText) const;
    // The token after "/" + name (see commandArg).
    QString GetCommandArg(const QString& name) const;

    // Start-up, before the window is placed: reads the argument text and presets BypassMode,
    // CmdAutoUpload and LaunchAfterUpload, which ApplyCommandLine then clears as the switches say.
    void ReadCommandLine(const QString& argumentText);
    // Start-up, after the window is placed: the silent start, /B, the codeset that /A uploads,
    // and /L. A /P token that is not a codeset letter, or a codeset that cannot be loaded, is
    // reported and cancels the automatic upload: a silent start then ends the program, any other
    // start goes on like a start without switches.
    void ApplyCommandLine();
    // Start-up, after the connection: with /A and the device ready, uploads the loaded codeset,
    // releases the device and ends the program. Otherwise nothing happens.
    void AutoUpload();

private:
    // Makes the main window the smallest the platform allows, at the top-left corner of the
    // screen, still shown and holding the keyboard focus for the device's replies.
    void SilentWindow();
    // Loads the codeset that /A is to upload; false, after telling the user, when it cannot.
    bool LoadCommandLineCodeset();
    // Cancels the automatic upload after `reason` was told: a silent start ends here.
    void CancelAutoUpload(const QString& reason);

    Pallix& window_;
    Connection& connection_;
    LaunchState& launch_;
    Codeset& codeset_;
    CodesetStore& store_;
    Selector& selector_;
    Upload& upload_;
    EventPump& pump_;
    Desktop& desktop_;
    QString text_;
};

}  // namespace pallix
