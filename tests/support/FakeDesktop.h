#pragma once

#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <functional>
#include <stdexcept>
#include <utility>

#include "QtPrinters.h"
#include "platform/Desktop.h"

namespace pallix::test {

// Thrown where the program would end: the test catches it instead of losing its process.
struct ProgramEnded : std::runtime_error {
    ProgramEnded() : std::runtime_error("program ended") {}
};

// Records beeps, message boxes (answered at once) and the cursor; ending throws ProgramEnded.
// Clicks go through it, so that a message box behaves as a modal one does: one that opens while
// a mouse button is down takes that button's release, which the control under the mouse then
// never sees.
class FakeDesktop : public Desktop {
public:
    struct Message {
        QString text;
        Icon icon;
        QString title;
    };

    void beep() override { ++beeps; }
    void message(const QString& text, Icon icon, const QString& title) override {
        if (buttonDown_) releaseLost_ = true;
        messages.push_back({text, icon, title.isEmpty() ? kAppTitle : title});
        if (onMessage) onMessage(messages.back());
    }
    void setWaitCursor(bool busy) override { waitCursor = busy; }
    [[noreturn]] void endProgram() override {
        ++ends;
        throw ProgramEnded();
    }

    // Presses and releases a mouse button at the centre of a control, as a user does; the release
    // is lost when a message box opened in between.
    void click(QWidget* control, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint centre = control->rect().center();
        buttonDown_ = true;
        releaseLost_ = false;
        QTest::mousePress(control, button, Qt::NoModifier, centre);
        buttonDown_ = false;
        if (!std::exchange(releaseLost_, false))
            QTest::mouseRelease(control, button, Qt::NoModifier, centre);
    }

    int beeps = 0;
    int ends = 0;
    bool waitCursor = false;
    std::vector<Message> messages;
    std::function<void(const Message&)> onMessage;

private:
    bool buttonDown_ = false;
    bool releaseLost_ = false;
};

}  // namespace pallix::test
