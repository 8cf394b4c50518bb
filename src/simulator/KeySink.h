#pragma once

#include <memory>

namespace pallix::sim {

// Where the simulated encoder's keystrokes go.
class KeySink {
public:
    virtual ~KeySink() = default;
    // One key event of the PC key at a key position number.
    virtual void key(int position, bool down) = 0;
};

// Posts key events to the program's focused widget, as the display server would.
std::unique_ptr<KeySink> makeFocusKeySink();

// Types through the X server with the XTest extension, as a real keyboard's keys arrive.
// Empty when the program does not run on an X server or XTest is missing.
std::unique_ptr<KeySink> makeXTestKeySink();

}  // namespace pallix::sim
