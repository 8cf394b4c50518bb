#include "CommandLine.h"

#include <QDir>
#include <QFileInfo>

#include <QWindow>

#include "Selector.h"
#include "face/Pallix.h"
#include "link/Connection.h"
#include "platform/Desktop.h"
#include "platform/EventPump.h"
#include "state/Codeset.h"
#include "state/LaunchState.h"
#include "upload/Upload.h"

namespace pallix {

namespace {

// How long the silent window may take to become active again once it has been made small.
constexpr Micros kActivationWait = 2s;

}  // namespace

CommandLine::CommandLine(Pallix& window, Connection& connection, LaunchState& launch,
                         Codeset& codeset, CodesetStore& store, Selector& selector, Upload& upload,
                         EventPump& pump, Desktop& desktop)
    : window_(window),
      connection_(connection),
      launch_(launch),
      codeset_(codeset),
      store_(store),
      selector_(selector),
      upload_(upload),
      pump_(pump),
      desktop_(desktop) {}

bool CommandLine::holds(QStringView switchText) const {
    return text_.contains(switchText);
}

QString CommandLine::GetCommandArg(const QString& name) const {
    return commandArg(text_, name);
}

void CommandLine::ReadCommandLine(const QString& argumentText) {
    text_ = argumentText.toUpper();
    connection_.BypassMode = -1;
    CmdAutoUpload = -1;
    launch_.LaunchAfterUpload = -1;
}

void CommandLine::ApplyCommandLine() {
    if (silentStart(text_)) {
        connection_.SilentMode = -1;
        SilentWindow();
    }
    if (!holds(kBypass)) connection_.BypassMode = 0;
    if (!holds(kAuto)) {
        CmdAutoUpload = 0;
    } else if (!LoadCommandLineCodeset()) {
        return;
    }
    // Without /A nothing has been loaded and LaunchTarget is still empty: /L alone leaves the
    // launch asked for, and the next upload that completes starts the codeset's application.
    if (!holds(kLaunch) || codeset_.LaunchTarget == kNoLaunchTarget) launch_.LaunchAfterUpload = 0;
}

bool CommandLine::LoadCommandLineCodeset() {
    const CodesetRequest request = codesetRequest(text_);
    const QString& token = request.token;
    if (request.kind == CodesetRequest::Kind::Default) {
        // No letter: the codeset uploaded last. CurrentSet stays as it is (empty at start-up).
        if (store_.LoadDefaultCodeset()) return true;
        CancelAutoUpload(QStringLiteral(
            "The codeset uploaded last (default.pxz) was not uploaded at start-up, because its "
            "file could not be loaded (see the message before). The Pallix keeps the codes it "
            "had."));
        return false;
    }
    // Only a codeset letter may name a file: anything else (a path, several letters, a letter
    // beyond O) is never opened.
    if (request.kind == CodesetRequest::Kind::Refused) {
        CancelAutoUpload(QStringLiteral("The command line names \"%1\" after /P, but codesets are "
                                        "lettered A to O. Nothing was uploaded; the Pallix keeps "
                                        "the codes it had. To upload a codeset at every log-on, "
                                        "choose it in Pallix Uploader and switch the default set "
                                        "on.")
                             .arg(token));
        return false;
    }
    // A missing lettered file would load as an empty codeset, ready to be built in the editor;
    // uploaded unattended, it would wipe the encoder's keys. It is not uploaded.
    const QString file = store_.configPath() + token + QStringLiteral(".pxz");
    if (!QFileInfo::exists(file)) {
        CancelAutoUpload(QStringLiteral("Codeset %1 was not uploaded at start-up, because its "
                                        "file %2 does not exist. The Pallix keeps the codes it "
                                        "had.")
                             .arg(token, QDir::toNativeSeparators(file)));
        return false;
    }
    const QString previousSet = codeset_.CurrentSet;
    codeset_.CurrentSet = token;
    if (store_.LoadCodeset()) return true;
    codeset_.CurrentSet = previousSet;
    CancelAutoUpload(QStringLiteral("Codeset %1 was not uploaded at start-up, because its file "
                                    "could not be loaded (see the message before). The Pallix "
                                    "keeps the codes it had.")
                         .arg(token));
    return false;
}

void CommandLine::CancelAutoUpload(const QString& reason) {
    CmdAutoUpload = 0;
    launch_.LaunchAfterUpload = 0;
    if (connection_.SilentMode) {
        desktop_.message(reason + QStringLiteral("\n\nThe program ends now."),
                         Desktop::Icon::Warning);
        desktop_.endProgram();
    }
    desktop_.message(reason + QStringLiteral("\n\nChoose a codeset and upload it."),
                     Desktop::Icon::Warning);
}

void CommandLine::SilentWindow() {
    // Replies from the keyboard line need no window: it is never shown.
    if (connection_.repliesFromLine()) return;
    // No window can be of zero size: the smallest one, without a frame, in the top-left corner.
    // It stays shown and active, so that it keeps the keyboard focus for the device's replies:
    // the frame goes through the shown window's handle, since changing the widget's own flags
    // would hide it.
    const Qt::WindowFlags flags = window_.windowFlags() | Qt::FramelessWindowHint;
    window_.overrideWindowFlags(flags);
    if (QWindow* handle = window_.windowHandle()) handle->setFlags(flags);
    window_.setFixedSize(1, 1);
    window_.move(0, 0);
    window_.raise();
    window_.activateWindow();
    connection_.focusReply();
    pump_.runUntil([this] { return window_.isActiveWindow(); }, kActivationWait);
}

void CommandLine::AutoUpload() {
    if (window_.status() != status::kReady || !CmdAutoUpload) return;
    selector_.setCSelectText(codeset_.CurrentSet);
    upload_.Image1_Click();
    connection_.ReleaseDevice();
    desktop_.endProgram();
}

}  // namespace pallix
