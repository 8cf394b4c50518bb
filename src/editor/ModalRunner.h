#pragma once

#include <QWidget>
#include <deque>
#include <functional>

#include "platform/EventPump.h"

namespace pallix {

// Shows a window modally: the windows below it take no input, and the caller continues once it
// has closed. While it is open, window events and the program's timers run through the pump.
//
// Tests queue answers instead of a user: each modal window that opens takes the next answer,
// which is called with the window shown and may click its controls (and open further modal
// windows, which take the answers after it). A window still open when its answer returns is
// closed as by its title bar's close button. Nothing ever waits for a user then.
class ModalRunner {
public:
    using Answer = std::function<void(QWidget& window)>;

    explicit ModalRunner(EventPump& pump) : pump_(pump) {}

    // Shows `window` as an application-modal window and returns when it is no longer visible.
    void exec(QWidget& window);

    // Test hook: the answers for the next modal windows, in the order the windows open.
    std::deque<Answer> answers;
    // Test hook: how many modal windows have been shown.
    int shown = 0;

private:
    EventPump& pump_;
};

}  // namespace pallix
