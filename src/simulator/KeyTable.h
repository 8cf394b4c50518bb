#pragma once

#include <Qt>
#include <optional>

namespace pallix::sim {

// How the simulated encoder types the PC key at a key position number (the numbering of the
// editor's on-screen keyboard: AT-101 key positions).
struct SimKey {
    int position;
    const char* label;  // short name, as the editor labels an input given this key ("LSh")
    Qt::Key qtKey;
    bool keypad;           // a key of the numeric keypad
    const char* text;      // what the key types without Shift ("" for none)
    unsigned long keysym;  // X11 keysym, for typing through the X server
};

// The key at a key position number, if the encoder can type one there.
std::optional<SimKey> keyAtPosition(int position);

// The key position of a character that the encoder types in its replies ('a'..'z', '0'..'9').
std::optional<int> positionOfChar(char c);

}  // namespace pallix::sim
