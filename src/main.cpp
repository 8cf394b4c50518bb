#include <QApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>

#include "cli/ToolCommandLine.h"
#include "mainwindow/App.h"
#include "platform/Accessibility.h"
#include "platform/Desktop.h"
#include "platform/ProgramFolder.h"
#include "platform/QtEventPump.h"
#include "platform/RegularFile.h"
#include "platform/SingleInstance.h"
#include "platform/WindowActivation.h"
#include "simulator/PanelWindow.h"
#include "simulator/SimulatedEncoder.h"

namespace {

// The port backend: the simulated encoder when PALLIX_PORT=simulator, else the real controller.
std::unique_ptr<pallix::PortAccess> makePorts(pallix::EventPump& pump, pallix::Desktop& desktop) {
    if (qEnvironmentVariable("PALLIX_PORT") != QStringLiteral("simulator"))
        return pallix::makeDirectPortAccess([&desktop](const std::string& message) {
            desktop.message(QString::fromStdString(message), pallix::Desktop::Icon::Warning);
        });
    QString problems;
    pallix::sim::Options options = pallix::sim::optionsFromEnvironment(&problems);
    QString typingProblem;
    std::unique_ptr<pallix::sim::KeySink> keys =
        pallix::sim::makeKeySink(qEnvironmentVariable("PALLIX_SIM_TYPING"), &typingProblem);
    if (!typingProblem.isEmpty()) problems += u'\n' + typingProblem;
    auto encoder = std::make_unique<pallix::sim::SimulatedEncoder>(pump, std::move(keys), options);
    if (!encoder->memoryProblem().isEmpty()) problems += u'\n' + encoder->memoryProblem();
    if (!problems.trimmed().isEmpty())
        desktop.message(QStringLiteral("The simulated encoder's settings have problems:\n") +
                            problems.trimmed(),
                        pallix::Desktop::Icon::Warning);
    return encoder;
}

// The arcade panel wired to the simulated encoder, at the bottom of the screen, shown without
// taking the activation from the main window.
std::unique_ptr<pallix::sim::PanelWindow> makePanel(pallix::PortAccess& ports) {
    auto* encoder = dynamic_cast<pallix::sim::SimulatedEncoder*>(&ports);
    if (!encoder) return nullptr;
    auto panel = std::make_unique<pallix::sim::PanelWindow>(*encoder);
    panel->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        panel->move(area.left() + (area.width() - panel->frameGeometry().width()) / 2,
                    area.bottom() - panel->frameGeometry().height());
    }
    panel->show();
    return panel;
}

// How long an automatic upload (/A) waits for an uploader that is already running to end.
constexpr std::chrono::seconds kWaitForRunningUploader(30);

// Whether this start goes on: a start while the same user's uploader runs brings that one's
// window to the front and ends, and an automatic upload waits, within a bound, for it to end,
// so that only one of them talks to the encoder. Where the runtime folder cannot hold the lock,
// the start goes on, and the port service's own lock still keeps a second one from the encoder.
bool mayStart(pallix::SingleInstance& instance, const QString& argumentText,
              pallix::Desktop& desktop, int& exitCode) {
    using Claim = pallix::SingleInstance::Claim;
    const bool automatic = argumentText.toUpper().contains(pallix::CommandLine::kAuto);
    const Claim claim =
        automatic ? instance.claimWithin(kWaitForRunningUploader) : instance.claim();
    if (!instance.problem().isEmpty())
        std::fprintf(stderr, "pallix-uploader: other starts cannot be kept apart: %s\n",
                     qPrintable(instance.problem()));
    if (claim != Claim::Running) return true;
    const QString running = QStringLiteral("Pallix Uploader is already running (process %1)")
                                .arg(instance.runningProcess());
    if (automatic) {
        desktop.message(
            running + QStringLiteral(" and did not end within %1 seconds, so this automatic upload "
                                     "was not done: only one uploader at a time talks to the "
                                     "encoder.\n\nClose the other Pallix Uploader, then start the "
                                     "upload again.")
                          .arg(kWaitForRunningUploader.count()),
            pallix::Desktop::Icon::Warning);
        exitCode = 1;
        return false;
    }
    if (instance.askToShow(std::chrono::seconds(5), pallix::activationTokenOfThisStart())) {
        exitCode = 0;
        return false;
    }
    desktop.message(running + QStringLiteral(", but did not answer the request to show its window. "
                                             "Only one uploader at a time talks to the encoder: "
                                             "close the other one, or end its process, then start "
                                             "the uploader again."),
                    pallix::Desktop::Icon::Warning);
    exitCode = 1;
    return false;
}

// Brings the main window to the front for a later start, with the activation token that start
// was given, where the desktop lets a program do that; otherwise the desktop is asked to draw the
// user's attention to it. A silent start shows no window to bring forward.
void showToUser(pallix::App& uploader, const QString& token) {
    QWidget& window = uploader.window;
    if (uploader.connection.SilentMode != 0 || !window.isVisible()) return;
    pallix::bringForward(window, token);
}

}  // namespace

int main(int argc, char* argv[]) {
    // A file-size limit makes a save fail with a message, leaving the old file, rather than end
    // the program in the middle of it with the encoder held.
    pallix::keepRunningPastFileSizeLimit();
    // Arguments beginning with "--" are the command line for codesets, which opens no window.
    if (pallix::cli::selectsTool(argc, argv)) return pallix::cli::main(argc, argv, makePorts);
    QApplication application(argc, argv);
    pallix::installAccessibility();
    // The menu entry's name, by which desktops match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.pallix.Uploader"));
    pallix::QtEventPump pump;
    pallix::QtDesktop desktop;
    const QString argumentText = QCoreApplication::arguments().mid(1).join(u' ');
    pallix::SingleInstance instance(
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    if (int exitCode = 0; !mayStart(instance, argumentText, desktop, exitCode)) return exitCode;
    const pallix::ProgramLayout layout = pallix::runningProgramFolder();
    if (!layout.problem.isEmpty())
        desktop.message(layout.problem, pallix::Desktop::Icon::Warning, {});
    std::unique_ptr<pallix::PortAccess> ports = makePorts(pump, desktop);

    pallix::App uploader({*ports, pump, desktop, layout.folder, argumentText, {}});
    instance.onShowRequested = [&uploader](const QString& token) { showToUser(uploader, token); };
    // The simulator's panel first: a compositor that gives each new window the keyboard focus
    // then gives it to the main window last.
    const std::unique_ptr<pallix::sim::PanelWindow> panel = makePanel(*ports);
    const bool shown = uploader.showsWindow();
    if (shown) {
        uploader.window.show();
        uploader.window.raise();
        // The replies typed into the window need its focus; those read from the line do not.
        if (!uploader.connection.repliesFromLine()) uploader.window.activateWindow();
    }
    // Where no window manager activates the window, or no window is shown, start-up begins all
    // the same.
    QTimer::singleShot(shown ? 1000 : 0, [&uploader] {
        if (uploader.ActivateCount == 0) uploader.Form_Activate();
    });
    return QApplication::exec();
}
