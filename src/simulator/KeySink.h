#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace pallix::sim {

// Where the simulated encoder's keystrokes go.
class KeySink {
public:
    virtual ~KeySink() = default;
    // One key event of the PC key at a key position number.
    virtual void key(int position, bool down) = 0;

    // Called once where the keys turn out not to reach the program, with what went wrong.
    std::function<void(const QString& reason)> onProblem;
};

// Posts key events to the program's focused widget, as the display server would.
std::unique_ptr<KeySink> makeFocusKeySink();

// Types through the X server with the XTest extension, as a real keyboard's keys arrive.
// Empty when the program does not run on an X server or XTest is missing.
std::unique_ptr<KeySink> makeXTestKeySink();

// Types through a Wayland compositor's virtual keyboard with `program` (Debian's wtype), as a
// real keyboard's keys arrive. Empty when no compositor is named (WAYLAND_DISPLAY is not set) or
// the program is not found.
std::unique_ptr<KeySink> makeWaylandKeySink(const QString& program = QStringLiteral("wtype"));

// The sink that PALLIX_SIM_TYPING names: "xtest", "wayland", or nothing for the focused widget.
// Where the one named cannot type here, or the name is unknown, `problem` says so, and the
// focused widget's sink is returned.
std::unique_ptr<KeySink> makeKeySink(const QString& typing, QString* problem);

}  // namespace pallix::sim
