#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

#include "QtPrinters.h"
#include "platform/Desktop.h"

namespace pallix::test {

// Thrown where the program would end: the test catches it instead of losing its process.
struct ProgramEnded : std::runtime_error {
    ProgramEnded() : std::runtime_error("program ended") {}
};

// Records beeps, message boxes (answered at once) and the cursor; ending throws ProgramEnded.
class FakeDesktop : public Desktop {
public:
    struct Message {
        QString text;
        Icon icon;
        QString title;
    };

    void beep() override { ++beeps; }
    void message(const QString& text, Icon icon, const QString& title) override {
        messages.push_back({text, icon, title.isEmpty() ? kAppTitle : title});
        if (onMessage) onMessage(messages.back());
    }
    void setWaitCursor(bool busy) override { waitCursor = busy; }
    [[noreturn]] void endProgram() override {
        ++ends;
        throw ProgramEnded();
    }

    int beeps = 0;
    int ends = 0;
    bool waitCursor = false;
    std::vector<Message> messages;
    std::function<void(const Message&)> onMessage;
};

}  // namespace pallix::test
