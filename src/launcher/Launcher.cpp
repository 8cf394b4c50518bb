#include "Launcher.h"

#include <QDir>
#include <QUrl>
#include <optional>

#include "launcher/WebAddress.h"
#include "platform/RegularFile.h"
#include "state/CodesetFile.h"

namespace pallix {

namespace {

const QString kLinkFileEnding = QStringLiteral(".PXL");
const QString kShortcutEnding = QStringLiteral(".LNK");
const QString kCrLf = QStringLiteral("\r\n");

bool endsWith(const QString& path, const QString& upperEnding) {
    return path.right(upperEnding.size()).toUpper() == upperEnding;
}

QString text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A shell failure's reason, with its system error number when there is one.
QString reasonOf(const ShellResult& result) {
    QString reason = text(result.reason);
    if (reason.isEmpty()) reason = QStringLiteral("the system gave no reason");
    if (result.systemError != 0)
        reason += QStringLiteral(" (system error %1)").arg(result.systemError);
    return reason;
}

}  // namespace

Launcher::Launcher(Pallix& window, Connection& connection, Codeset& codeset, LaunchState& launch,
                   Upload& upload, short& CustomMode, const short& WinVersion, Shell& shell,
                   Desktop& desktop)
    : window_(window),
      connection_(connection),
      codeset_(codeset),
      launch_(launch),
      upload_(upload),
      customMode_(CustomMode),
      winVersion_(WinVersion),
      shell_(shell),
      desktop_(desktop) {
    // The web button shows the site's host name.
    window_.Image20->setAccessibleName(QUrl(kWebAddress).host());
}

bool Launcher::isLinkFile(const QString& path) {
    return endsWith(path, kLinkFileEnding);
}

void Launcher::ExecuteLink(const QString& target) {
    desktop_.setWaitCursor(true);
    const ShellResult result = shell_.open(target.toStdString());
    if (!result.ok) {
        desktop_.setWaitCursor(false);
        // The system's error number where there is one; otherwise the reason in words.
        const QString error =
            result.systemError != 0 ? QString::number(result.systemError) : reasonOf(result);
        desktop_.message(QStringLiteral("error Opening Link to ") + target + kCrLf + kCrLf + error,
                         Desktop::Icon::None, QStringLiteral("ExecuteLink"));
    }
    desktop_.setWaitCursor(false);
}

bool Launcher::ReadLinkFile() {
    QString& target = codeset_.LaunchTarget;
    // The first field, read as the codeset file's text fields are, and to the same bound.
    const FileRead file = readRegularFile(target, codesetfile::kReadLimit);
    std::optional<QString> named;
    if (file.state == FileRead::State::Read) named = codesetfile::parseName(file.bytes).name;
    // An empty field names nothing that could be started; nor does one that no path can be: a
    // zero character, or more characters than the longest path (Windows' 32767).
    constexpr qsizetype kLongestPath = 32767;
    if (!named || named->isEmpty() || named->contains(QChar(0)) || named->size() > kLongestPath) {
        desktop_.message(QStringLiteral("There is a problem with ") + target +
                         QStringLiteral("  Launch may not work properly"));
        return false;
    }
    target = *named;
    return true;
}

void Launcher::selectCustomMode() {
    customMode_ = 1;
    window_.showKeySet(1);
}

void Launcher::StartLaunchTarget() {
    QString& target = codeset_.LaunchTarget;
    // A codeset without an application has nothing to start: the upload finishes as usual.
    if (target == kNoLaunchTarget || target.isEmpty()) return;
    selectCustomMode();

    // A link file names the application, or another link file.
    for (int followed = 0; isLinkFile(target); ++followed) {
        if (followed == kMaxLinkFiles)
            return failedStart(
                QStringLiteral("it is a link file that leads through more than %1 link "
                               "files in a row, so they probably name each other in a "
                               "circle")
                    .arg(kMaxLinkFiles));
        // An unreadable link file has been reported; it cannot be started itself.
        if (!ReadLinkFile())
            return failedStart(QStringLiteral("it is a link file that could not be read"));
    }

    // The target's folder, up to and including its last separator, is the current folder.
    const qsizetype last = target.lastIndexOf(QDir::separator());
    launch_.LaunchDir = target.left(last + 1);
    if (launch_.LaunchDir.isEmpty())
        return failedStart(
            QStringLiteral("it names no folder, and only a program given with its full "
                           "path is started"));
    if (const ShellResult moved = shell_.setCurrentFolder(launch_.LaunchDir.toStdString());
        !moved.ok)
        return failedStart(QStringLiteral("its folder \"%1\" cannot be opened: %2")
                               .arg(launch_.LaunchDir, reasonOf(moved)));

    if (winVersion_ == 98 && endsWith(target, kShortcutEnding)) {
        // A shortcut goes through the shell; whatever becomes of it, the program ends.
        (void)shell_.openShortcut(target.toStdString());
    } else if (const ShellResult started =
                   shell_.startProgram(target.toStdString(), launch_.LaunchDir.toStdString());
               !started.ok) {
        return failedStart(reasonOf(started));
    }
    desktop_.endProgram();
}

void Launcher::failedStart(const QString& reason) {
    desktop_.setWaitCursor(false);
    desktop_.message(
        QStringLiteral("The application \"%1\" could not be started: %2.\n\nCheck that "
                       "the file exists and can be started as a program, or choose "
                       "another application for this codeset in the editor. The "
                       "codeset was uploaded into the Pallix; Pallix Uploader ends "
                       "now.")
            .arg(codeset_.LaunchTarget, reason),
        Desktop::Icon::Critical);
    desktop_.endProgram();
}

void Launcher::imgLaunch_Click() {
    // Inside an upload the launch and the mode stay as they are: the running upload would
    // otherwise start the application after its release, with the lamps telling custom mode
    // while the device got the mode byte sent before.
    if (!connection_.userMayAct()) return;
    if (codeset_.LaunchTarget == kNoLaunchTarget) {
        desktop_.beep();
        return;
    }
    launch_.LaunchAfterUpload = -1;
    selectCustomMode();
    // The upload makes its own checks and beeps when they fail; the launch stays asked for.
    upload_.Image1_Click();
}

void Launcher::Image20_Click() {
    const QString caption = window_.status();
    if (caption != status::kFailed && caption != status::kReady) return;
    ExecuteLink(kWebAddress);
}

}  // namespace pallix
