// pallix-screenshots <output folder>
//
// Writes PNG pictures of the main window, rendered off screen against the simulated encoder:
//   main-window-design.png     as designed, before the connection (not connected, nothing chosen)
//   main-window-connected.png  after start-up has connected to the device
//   main-window-codeset.png    with codeset A chosen
//   main-window-input-test.png while the device holds the key A down
// Run on a screen at 200 % (QT_SCALE_FACTOR=2), it writes them at twice the size as
// main-window-design@2x.png and so on.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include "ScreenshotTool.h"
#include "mainwindow/App.h"
#include "platform/QtEventPump.h"
#include "simulator/SimulatedEncoder.h"

namespace {

void sendKey(QWidget* target, QEvent::Type type, Qt::Key key, const QString& text) {
    QKeyEvent event(type, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &event);
}

}  // namespace

int main(int argc, char* argv[]) {
    pallix::screenshots::ScreenshotTool tool("pallix-screenshots");
    return tool.run(argc, argv, [&tool] {
        // A program folder of its own, with the shipped codesets beside the program.
        QTemporaryDir programDir;
        const QDir shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/config"));
        QDir().mkpath(programDir.filePath(QStringLiteral("config")));
        for (const QString& name : shipped.entryList(QDir::Files))
            QFile::copy(shipped.filePath(name),
                        programDir.filePath(QStringLiteral("config/") + name));

        pallix::QtEventPump pump;
        pallix::sim::SimulatedEncoder encoder(pump, pallix::sim::makeFocusKeySink(), {});
        pallix::App app({encoder, pump, tool.desktop(), programDir.path(), QString(), {}});
        pallix::Pallix& window = app.window;
        window.show();
        bool ok = tool.save(window, QStringLiteral("main-window-design.png"));

        QApplication::setActiveWindow(&window);
        window.Text1->setFocus();
        if (app.ActivateCount == 0) app.Form_Activate();
        // The selector's prompt blinks; show its lit half.
        window.tmr_ProfSelAni.setEnabled(false);
        window.img_ProfSelDark->hide();
        ok = tool.save(window, QStringLiteral("main-window-connected.png")) && ok;

        QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 20), QPointF(20, 20),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window.imgPS[0], &press);
        QApplication::sendEvent(window.imgPS[0], &release);
        ok = tool.save(window, QStringLiteral("main-window-codeset.png")) && ok;

        sendKey(window.Text1, QEvent::KeyPress, Qt::Key_A, QStringLiteral("a"));
        ok = tool.save(window, QStringLiteral("main-window-input-test.png")) && ok;
        sendKey(window.Text1, QEvent::KeyRelease, Qt::Key_A, QStringLiteral("a"));
        return ok;
    });
}
