// pallix-screenshots <output folder>
//
// Writes PNG pictures of the main window, rendered off screen against the simulated encoder:
//   main-window-design.png     as designed, before the connection (not connected, nothing chosen)
//   main-window-connected.png  after start-up has connected to the device
//   main-window-codeset.png    with codeset A chosen
//   main-window-input-test.png while the device holds the key A down

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "mainwindow/App.h"
#include "platform/Desktop.h"
#include "platform/QtEventPump.h"
#include "simulator/SimulatedEncoder.h"

namespace {

// Message boxes go to the terminal; nothing waits for the user.
class TerminalDesktop : public pallix::Desktop {
public:
    void beep() override {}
    void message(const QString& text, Icon, const QString&) override {
        std::fprintf(stderr, "pallix-screenshots: the program says: %s\n", qPrintable(text));
    }
    void setWaitCursor(bool) override {}
    [[noreturn]] void endProgram() override { throw std::runtime_error("the program ended"); }
};

bool save(pallix::Pallix& window, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    if (!window.grab().save(path, "PNG")) {
        std::fprintf(stderr, "pallix-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

void sendKey(QWidget* target, QEvent::Type type, Qt::Key key, const QString& text) {
    QKeyEvent event(type, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &event);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: pallix-screenshots <output folder>\n");
        return 2;
    }
    const QDir output(arguments.at(1));
    if (!QDir().mkpath(output.path())) {
        std::fprintf(stderr, "pallix-screenshots: cannot create %s\n", qPrintable(output.path()));
        return 1;
    }

    // A program folder of its own, with the shipped codesets beside the program.
    QTemporaryDir programDir;
    const QDir shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/config"));
    QDir().mkpath(programDir.filePath(QStringLiteral("config")));
    for (const QString& name : shipped.entryList(QDir::Files))
        QFile::copy(shipped.filePath(name), programDir.filePath(QStringLiteral("config/") + name));

    pallix::QtEventPump pump;
    TerminalDesktop desktop;
    pallix::sim::SimulatedEncoder encoder(pump, pallix::sim::makeFocusKeySink(), {});
    try {
        pallix::App app({encoder, pump, desktop, programDir.path(), QString(), {}});
        pallix::Pallix& window = app.window;
        window.show();
        bool ok = save(window, output, QStringLiteral("main-window-design.png"));

        QApplication::setActiveWindow(&window);
        window.Text1->setFocus();
        if (app.ActivateCount == 0) app.Form_Activate();
        // The selector's prompt blinks; show its lit half.
        window.tmr_ProfSelAni.setEnabled(false);
        window.img_ProfSelDark->hide();
        ok = save(window, output, QStringLiteral("main-window-connected.png")) && ok;

        QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 20), QPointF(20, 20),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window.imgPS[0], &press);
        QApplication::sendEvent(window.imgPS[0], &release);
        ok = save(window, output, QStringLiteral("main-window-codeset.png")) && ok;

        sendKey(window.Text1, QEvent::KeyPress, Qt::Key_A, QStringLiteral("a"));
        ok = save(window, output, QStringLiteral("main-window-input-test.png")) && ok;
        sendKey(window.Text1, QEvent::KeyRelease, Qt::Key_A, QStringLiteral("a"));
        return ok ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pallix-screenshots: %s\n", error.what());
        return 1;
    }
}
