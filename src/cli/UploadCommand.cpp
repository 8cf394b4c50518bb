#include "UploadCommand.h"

#include <QDir>
#include <QTextStream>
#include <algorithm>
#include <cstdlib>

#include "face/Pallix.h"
#include "link/Connection.h"
#include "link/PortLink.h"
#include "link/Protocol.h"
#include "platform/WinVersion.h"
#include "state/LaunchState.h"
#include "state/Settings.h"
#include "upload/Upload.h"

namespace pallix::cli {

namespace {

// The upload's state on one line of a terminal, rewritten in place: the desktop that the upload
// talks to, which ends the line before anything else is said.
class ProgressLine : public Desktop {
public:
    ProgressLine(QTextStream* out, Desktop& desktop) : out_(out), desktop_(desktop) {}
    ~ProgressLine() override { end(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(const QString& text) {
        if (!out_) return;
        // Spaces cover what is left of a longer line before.
        *out_ << '\r' << text << QString(std::max<qsizetype>(0, width_ - text.size()), u' ');
        out_->flush();
        width_ = std::max(width_, text.size());
    }
    void end() {
        if (out_ && width_ > 0) *out_ << Qt::endl;
        width_ = 0;
    }

    void beep() override { desktop_.beep(); }
    void message(const QString& text, Icon icon, const QString& title) override {
        end();
        desktop_.message(text, icon, title);
    }
    void setWaitCursor(bool busy) override { desktop_.setWaitCursor(busy); }
    [[noreturn]] void endProgram() override {
        end();
        desktop_.endProgram();
        std::abort();  // never reached: the desktop's endProgram does not return
    }

private:
    QTextStream* out_;
    Desktop& desktop_;
    qsizetype width_ = 0;
};

// Why the replies cannot be read, where the port access reads no keyboard line.
QString noLine(const PortAccess& ports) {
    const QString nothing = QStringLiteral(
        "Nothing was uploaded: --upload has no window to read the replies from instead.");
    if (const std::string problem = ports.lineProblem(); !problem.empty())
        return QString::fromStdString(problem) + QStringLiteral("\n\n") + nothing;
#ifdef Q_OS_WIN
    return QStringLiteral(
        "On Windows the encoder's replies reach only the uploader's window, "
        "which --upload does not open: nothing was uploaded. Upload the "
        "codeset from the uploader's window instead.");
#else
    return QStringLiteral(
               "The port access in use reads no keyboard line (the simulated encoder "
               "gives one only with PALLIX_SIM_REPLIES=line). ") +
           nothing;
#endif
}

// The mode byte that the window's key-set switches would send after start-up: the device's own
// set (0) where the settings file chooses PX mode, the codeset's keys (1) otherwise.
short modeFromSettings(const QString& programDir, Desktop& desktop) {
    Settings settings;
    SettingsFile file(settings, desktop, programDir);
    return file.read() && settings.PallixSetActive != 0 ? 0 : 1;
}

}  // namespace

int uploadCodeset(const Codeset& codeset, const QString& programDir, PortAccess& ports,
                  EventPump& pump, Desktop& stream, QTextStream* progress) {
    ProgressLine shown(progress, stream);
    Desktop& desktop = shown;
    if (const std::string problem = ports.problem(); !problem.empty()) {
        desktop.message(
            QString::fromStdString(problem) + QStringLiteral("\n\nNothing was uploaded."),
            Desktop::Icon::Critical);
        return kUploadFailed;
    }
    KeyLine* line = ports.keyLine();
    if (!line) {
        desktop.message(noLine(ports), Desktop::Icon::Critical);
        return kUploadFailed;
    }

    // The window's parts that the upload works on, never shown.
    Pallix window(pump);
    PortLink link(ports, pump, *window.Text1);
    link.WinVersion = GetWinVersion().value_or(0);
    Connection connection(window, link, pump, desktop, line);
    Codeset current = codeset;
    CodesetStore store(current, desktop);
    store.setConfigPath(QDir::toNativeSeparators(programDir + QStringLiteral("/config/")));
    const short customMode = modeFromSettings(programDir, desktop);
    LaunchState launch;
    launch.LaunchAfterUpload = 0;
    Upload upload(window, connection, link, current, store, customMode, launch, desktop);

    const QString letter = codeset.CurrentSet;
    QObject::connect(&window, &Pallix::statusChanged, [&](const QString& caption) {
        shown.show(QStringLiteral("Codeset %1: %2").arg(letter, caption));
    });
    upload.onByte = [&] {
        shown.show(QStringLiteral("Codeset %1: %2, byte %3 of %4")
                       .arg(letter, window.status())
                       .arg(upload.CodeIndex + 1)
                       .arg(protocol::kUploadBytes));
    };

    // Start-up: the handshake, and the release whatever its outcome.
    connection.ConnectDevice();
    const bool ready = window.status() == status::kReady;
    connection.ReleaseDevice();
    if (!ready) {
        // A line that could not be held has been said, with what to do.
        if (!connection.lineProblem().isEmpty()) return kUploadFailed;
        desktop.message(
            QStringLiteral("The Pallix did not answer on the keyboard line (Connection Failed), "
                           "so nothing was uploaded.\n\nCheck that it sits on the keyboard line "
                           "between the keyboard and the PC and that its plugs are firmly in, "
                           "then upload again."),
            Desktop::Icon::Critical);
        return kUploadFailed;
    }
    // The click on the upload image, with the codeset chosen.
    window.lbl_CSelect->setText(letter);
    upload.Image1_Click();
    if (!upload.confirmed()) return kUploadFailed;
    // The codeset went in, but the line was lost before the device was released (the user's
    // session was left, say): no success is claimed.
    if (const QString problem = connection.lineProblem(); !problem.isEmpty()) {
        desktop.message(QStringLiteral("Codeset %1 went to the encoder, but the encoder could not "
                                       "be released afterwards, so the upload is not confirmed. ")
                                .arg(letter) +
                            problem,
                        Desktop::Icon::Critical);
        return kUploadFailed;
    }
    // Said also where no terminal shows the progress, such as in a service's journal.
    desktop.message(QStringLiteral("Codeset %1 (%2) uploaded: the encoder now holds it.")
                        .arg(letter, codeset.CodesetName),
                    Desktop::Icon::Information);
    return 0;
}

}  // namespace pallix::cli
