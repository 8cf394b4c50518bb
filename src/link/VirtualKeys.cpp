/*
 * Turns Qt key events into the Windows virtual-key codes and modifier state that the design's key
 * handlers take. virtualKeyEvent passes the Qt key and the keypad flag to virtualKeyCode. That
 * tries the keypad table first when the flag is set, then the letter, digit and function-key
 * ranges, then the general table, and gives 0 when nothing matches. The modifier state from
 * shiftMask is then corrected for the key itself.
 */
#include "VirtualKeys.h"

#include <QKeyEvent>

#include "face/Controls.h"

namespace pallix {

namespace {

// Keys whose code does not follow from a range of Qt keys.
struct KeyCode {
    int qtKey;
    int code;
};

// Searched only for keypad keys, before kKeys, so Qt::Key_Plus gives 107 from the keypad but 187
// elsewhere; a keypad comma gives the same 110 as the keypad period.
constexpr KeyCode kKeypadKeys[] = {
    {Qt::Key_Asterisk, 106}, {Qt::Key_Plus, 107},  {Qt::Key_Minus, 109}, {Qt::Key_Period, 110},
    {Qt::Key_Comma, 110},    {Qt::Key_Slash, 111}, {Qt::Key_Enter, 13},
};

// First match wins; shifted digits return the digit's character code, so Qt::Key_Asterisk off the
// keypad gives '8', which is 56.
constexpr KeyCode kKeys[] = {
    // Editing and navigation.
    {Qt::Key_Backspace, 8},
    {Qt::Key_Tab, 9},
    {Qt::Key_Backtab, 9},
    {Qt::Key_Clear, 12},
    {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},
    {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20},
    {Qt::Key_Escape, 27},
    {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34},
    {Qt::Key_End, 35},
    {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},
    {Qt::Key_Right, 39},
    {Qt::Key_Down, 40},
    {Qt::Key_Print, 44},
    {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},
    {Qt::Key_Meta, 91},
    {Qt::Key_Super_L, 91},
    {Qt::Key_Super_R, 92},
    {Qt::Key_Menu, 93},
    {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145},
    // Modifiers.
    {Qt::Key_Shift, 16},
    {Qt::Key_Control, 17},
    {Qt::Key_Alt, 18},
    {Qt::Key_AltGr, 18},
    // Punctuation by US-layout key, unshifted and shifted.
    {Qt::Key_Semicolon, 186},
    {Qt::Key_Colon, 186},
    {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},
    {Qt::Key_Comma, 188},
    {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},
    {Qt::Key_Underscore, 189},
    {Qt::Key_Period, 190},
    {Qt::Key_Greater, 190},
    {Qt::Key_Slash, 191},
    {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192},
    {Qt::Key_AsciiTilde, 192},
    {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219},
    {Qt::Key_Backslash, 220},
    {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221},
    {Qt::Key_BraceRight, 221},
    {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},
    // Shifted digits give their digit key.
    {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
};

// The bits match the modifier state's 1 Shift, 2 Control, 4 Alt; AltGr counts as Alt, and any
// other key gives 0, leaving the state as it is.
int modifierBit(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Shift:
            return 1;
        case Qt::Key_Control:
            return 2;
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

int virtualKeyCode(int qtKey, bool keypad) {
    if (keypad) {
        // Keypad digits run from 96, so keypad 5 gives 101.
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 96 + (qtKey - Qt::Key_0);
        for (const KeyCode& key : kKeypadKeys)
            if (key.qtKey == qtKey) return key.code;
        // With Num Lock off the keypad's keys are navigation keys, and keep their codes.
    }
    // Letters give the upper-case code whatever the Shift state, so Qt::Key_C gives 67.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
    // F1 gives 112, F24 gives 135.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
    for (const KeyCode& key : kKeys)
        if (key.qtKey == qtKey) return key.code;
    // InputTest drops events whose code is 0.
    return 0;
}

VirtualKeyEvent virtualKeyEvent(const QKeyEvent& event) {
    const int key = event.key();
    VirtualKeyEvent result;
    result.keyCode = virtualKeyCode(key, event.modifiers().testFlag(Qt::KeypadModifier));
    result.shift = shiftMask(event.modifiers());
    // A press adds the key's own bit and a release clears it: pressing Shift alone gives 1, and
    // releasing Control while Shift stays held gives 1.
    if (event.type() == QEvent::KeyPress)
        result.shift |= modifierBit(key);
    else
        result.shift &= ~modifierBit(key);
    return result;
}

}  // namespace pallix
