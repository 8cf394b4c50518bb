#pragma once

class QKeyEvent;

namespace pallix {

// A key event as the design's key handlers see it: a Windows virtual-key code and the
// modifier state (1 Shift, 2 Control, 4 Alt).
struct VirtualKeyEvent {
    int keyCode = 0;  // 0: a key that has no virtual-key code
    int shift = 0;
};

// The virtual-key code of a Qt key: letters 65-90, digits 48-57, F1-F24 112-135, the keypad
// (digits 96-105, * 106, + 107, - 109, . 110, / 111, Enter 13 as on Windows), the navigation
// and editing keys, the modifier keys (Shift 16, Control 17, Alt 18) and the punctuation keys by
// their US-layout codes (186-192, 219-222; a shifted symbol gives the code of its key).
// `keypad` tells a key of the numeric keypad. 0 for a key without a code.
int virtualKeyCode(int qtKey, bool keypad);

// The virtual-key code and modifier state of a key event. Pressing a modifier key counts it
// as held, as Windows reports it.
VirtualKeyEvent virtualKeyEvent(const QKeyEvent& event);

}  // namespace pallix
