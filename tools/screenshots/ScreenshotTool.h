#pragma once

#include <QDir>
#include <QString>
#include <functional>

#include "platform/Desktop.h"

class QWidget;

namespace pallix::screenshots {

// Message boxes go to the terminal under the tool's name; nothing waits for the user. Ending the
// program throws, and ScreenshotTool::run reports it.
class TerminalDesktop : public Desktop {
public:
    explicit TerminalDesktop(const char* tool) : tool_(tool) {}

    void beep() override {}
    void message(const QString& text, Icon icon, const QString& title) override;
    void setWaitCursor(bool) override {}
    [[noreturn]] void endProgram() override;

private:
    const char* tool_;
};

// What the screenshot tools share: the command line `<tool> <output folder>`, the terminal
// desktop and the PNG pictures they write.
class ScreenshotTool {
public:
    // `name` is the tool's program name, with which its messages begin.
    explicit ScreenshotTool(const char* name) : name_(name), desktop_(name) {}

    // The tool's main: renders off screen unless a platform is chosen, checks the command line,
    // creates the output folder and calls `takePictures`, which says whether every picture was
    // written. Returns the exit code: 2 for a wrong command line; 1 when the folder cannot be
    // created, a picture was not written or the program ended; else 0.
    int run(int& argc, char* argv[], const std::function<bool()>& takePictures);

    // The desktop that the tool's windows talk to.
    Desktop& desktop() { return desktop_; }

    // Writes a PNG picture of `window` into the output folder and prints its path; false, with a
    // message, when it cannot. On a screen of a higher density (QT_SCALE_FACTOR=2) the picture
    // holds the screen's pixels and its name says the ratio: "main-window.png" is written as
    // "main-window@2x.png".
    bool save(QWidget& window, const QString& name) const;

private:
    const char* name_;
    TerminalDesktop desktop_;
    QDir output_;
};

}  // namespace pallix::screenshots
