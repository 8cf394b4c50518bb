/*
 * Implements the terminal desktop and the shared main for the screenshot tools. run builds the
 * QApplication, checks the command line, creates the output folder and calls the caller's picture
 * routine, which calls save once per picture. A call to endProgram inside that routine throws, and
 * run catches it and returns 1.
 */
#include "ScreenshotTool.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <stdexcept>

namespace pallix::screenshots {

void TerminalDesktop::message(const QString& text, Icon, const QString&) {
    std::fprintf(stderr, "%s: the program says: %s\n", tool_, qPrintable(text));
}

void TerminalDesktop::endProgram() {
    // The throw unwinds out of takePictures to the catch in run, so the tool exits with 1 rather
    // than ending.
    throw std::runtime_error("the program ended");
}

int ScreenshotTool::run(int& argc, char* argv[], const std::function<bool()>& takePictures) {
    // Must happen before QApplication is constructed, because the platform plugin is chosen then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", name_);
        return 2;
    }
    output_ = QDir(arguments.at(1));
    if (!QDir().mkpath(output_.path())) {
        std::fprintf(stderr, "%s: cannot create %s\n", name_, qPrintable(output_.path()));
        return 1;
    }
    try {
        return takePictures() ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name_, error.what());
        return 1;
    }
}

bool ScreenshotTool::save(QWidget& window, const QString& name) const {
    QString fileName = name;
    const qreal ratio = window.devicePixelRatio();
    if (ratio != 1) {
        const qsizetype dot = name.lastIndexOf(u'.');
        fileName.insert(dot < 0 ? name.size() : dot, QStringLiteral("@%1x").arg(ratio));
    }
    const QString path = output_.filePath(fileName);
    if (!window.grab().save(path, "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", name_, qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace pallix::screenshots
