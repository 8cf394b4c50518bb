/*
 * Holds one fixed row per PC key position that the simulated encoder can type, giving each its
 * short label, Qt key, keypad flag, unshifted text and X11 keysym, and looks rows up by position
 * or by the character they type. Rows are built at compile time through plain and pad, which
 * differ only in the keypad flag. Positions without a row, such as 14, 45 or 56, have no key. Left
 * and right modifiers share a Qt key and differ only by keysym and by position, from which
 * FocusKeySink takes the scan code.
 */
#include "KeyTable.h"

#include <array>

namespace pallix::sim {

namespace {

// X11 keysyms (X11/keysymdef.h) used below.
namespace xk {
// Only keysyms used by name are listed; runs of consecutive keysyms are reached by offset from
// their first member, as KP_0 + 7 for keypad 7 and F1 + 11 for F12.
constexpr unsigned long BackSpace = 0xff08, Tab = 0xff09, Return = 0xff0d, Escape = 0xff1b;
constexpr unsigned long Home = 0xff50, Left = 0xff51, Up = 0xff52, Right = 0xff53, Down = 0xff54;
constexpr unsigned long Prior = 0xff55, Next = 0xff56, End = 0xff57, Insert = 0xff63;
constexpr unsigned long Menu = 0xff67, NumLock = 0xff7f;
constexpr unsigned long KP_Enter = 0xff8d, KP_Multiply = 0xffaa, KP_Add = 0xffab;
constexpr unsigned long KP_Subtract = 0xffad, KP_Decimal = 0xffae, KP_Divide = 0xffaf;
constexpr unsigned long KP_0 = 0xffb0;
constexpr unsigned long F1 = 0xffbe;
constexpr unsigned long Shift_L = 0xffe1, Shift_R = 0xffe2, Control_L = 0xffe3, Control_R = 0xffe4;
constexpr unsigned long Caps_Lock = 0xffe5, Alt_L = 0xffe9, Alt_R = 0xffea;
constexpr unsigned long Super_L = 0xffeb, Super_R = 0xffec, Delete = 0xffff;
constexpr unsigned long Print = 0xff61, Scroll_Lock = 0xff14, Pause = 0xff13;
}  // namespace xk

// A row of the main block, the editing keys or the function row, with keypad false.
constexpr SimKey plain(int position, const char* label, Qt::Key key, const char* text,
                       unsigned long keysym) {
    return {position, label, key, false, text, keysym};
}
// A row of the numeric keypad, with keypad true, which FocusKeySink turns into Qt's
// KeypadModifier.
constexpr SimKey pad(int position, const char* label, Qt::Key key, const char* text,
                     unsigned long keysym) {
    return {position, label, key, true, text, keysym};
}

// One row per key position that a PC keyboard has (AT-101 numbering), in order of position.
// The labels are the editor's short labels; the keys the editor never offers (Caps Lock, Num
// Lock, keypad slash, Print Screen, Scroll Lock, Pause) have short names of their own.
constexpr std::array kKeys{
    plain(1, "~", Qt::Key_QuoteLeft, "`", '`'),
    plain(2, "1", Qt::Key_1, "1", '1'),
    plain(3, "2", Qt::Key_2, "2", '2'),
    plain(4, "3", Qt::Key_3, "3", '3'),
    plain(5, "4", Qt::Key_4, "4", '4'),
    plain(6, "5", Qt::Key_5, "5", '5'),
    plain(7, "6", Qt::Key_6, "6", '6'),
    plain(8, "7", Qt::Key_7, "7", '7'),
    plain(9, "8", Qt::Key_8, "8", '8'),
    plain(10, "9", Qt::Key_9, "9", '9'),
    plain(11, "0", Qt::Key_0, "0", '0'),
    plain(12, "-", Qt::Key_Minus, "-", '-'),
    plain(13, "=", Qt::Key_Equal, "=", '='),
    plain(15, "BSp", Qt::Key_Backspace, "\b", xk::BackSpace),
    plain(16, "Tab", Qt::Key_Tab, "\t", xk::Tab),
    plain(17, "Q", Qt::Key_Q, "q", 'q'),
    plain(18, "W", Qt::Key_W, "w", 'w'),
    plain(19, "E", Qt::Key_E, "e", 'e'),
    plain(20, "R", Qt::Key_R, "r", 'r'),
    plain(21, "T", Qt::Key_T, "t", 't'),
    plain(22, "Y", Qt::Key_Y, "y", 'y'),
    plain(23, "U", Qt::Key_U, "u", 'u'),
    plain(24, "I", Qt::Key_I, "i", 'i'),
    plain(25, "O", Qt::Key_O, "o", 'o'),
    plain(26, "P", Qt::Key_P, "p", 'p'),
    plain(27, "[", Qt::Key_BracketLeft, "[", '['),
    plain(28, "]", Qt::Key_BracketRight, "]", ']'),
    plain(29, "\\", Qt::Key_Backslash, "\\", '\\'),
    plain(30, "Caps", Qt::Key_CapsLock, "", xk::Caps_Lock),
    plain(31, "A", Qt::Key_A, "a", 'a'),
    plain(32, "S", Qt::Key_S, "s", 's'),
    plain(33, "D", Qt::Key_D, "d", 'd'),
    plain(34, "F", Qt::Key_F, "f", 'f'),
    plain(35, "G", Qt::Key_G, "g", 'g'),
    plain(36, "H", Qt::Key_H, "h", 'h'),
    plain(37, "J", Qt::Key_J, "j", 'j'),
    plain(38, "K", Qt::Key_K, "k", 'k'),
    plain(39, "L", Qt::Key_L, "l", 'l'),
    plain(40, ";", Qt::Key_Semicolon, ";", ';'),
    plain(41, "'", Qt::Key_Apostrophe, "'", '\''),
    // On the keyboard line key 42, the international keyboard's key beside Enter, sends the
    // same scan code as the backslash key (29); a US layout reads it as a backslash.
    plain(42, "lb", Qt::Key_Backslash, "\\", '\\'),
    plain(43, "Entr", Qt::Key_Return, "\r", xk::Return),
    plain(44, "LSh", Qt::Key_Shift, "", xk::Shift_L),
    plain(46, "Z", Qt::Key_Z, "z", 'z'),
    plain(47, "X", Qt::Key_X, "x", 'x'),
    plain(48, "C", Qt::Key_C, "c", 'c'),
    plain(49, "V", Qt::Key_V, "v", 'v'),
    plain(50, "B", Qt::Key_B, "b", 'b'),
    plain(51, "N", Qt::Key_N, "n", 'n'),
    plain(52, "M", Qt::Key_M, "m", 'm'),
    plain(53, ",", Qt::Key_Comma, ",", ','),
    plain(54, ".", Qt::Key_Period, ".", '.'),
    plain(55, "/", Qt::Key_Slash, "/", '/'),
    plain(57, "RSh", Qt::Key_Shift, "", xk::Shift_R),
    plain(58, "LCt", Qt::Key_Control, "", xk::Control_L),
    plain(60, "LAlt", Qt::Key_Alt, "", xk::Alt_L),
    plain(61, "Spc", Qt::Key_Space, " ", ' '),
    plain(62, "RAlt", Qt::Key_Alt, "", xk::Alt_R),
    plain(64, "RCt", Qt::Key_Control, "", xk::Control_R),
    plain(75, "Ins", Qt::Key_Insert, "", xk::Insert),
    plain(76, "Del", Qt::Key_Delete, "", xk::Delete),
    plain(79, "Left", Qt::Key_Left, "", xk::Left),
    plain(80, "Hm", Qt::Key_Home, "", xk::Home),
    plain(81, "End", Qt::Key_End, "", xk::End),
    plain(83, "Up", Qt::Key_Up, "", xk::Up),
    plain(84, "Dn", Qt::Key_Down, "", xk::Down),
    plain(85, "Pup", Qt::Key_PageUp, "", xk::Prior),
    plain(86, "Pdn", Qt::Key_PageDown, "", xk::Next),
    plain(89, "Rgt", Qt::Key_Right, "", xk::Right),
    pad(90, "NmLk", Qt::Key_NumLock, "", xk::NumLock),
    pad(91, "K7", Qt::Key_7, "7", xk::KP_0 + 7),
    pad(92, "K4", Qt::Key_4, "4", xk::KP_0 + 4),
    pad(93, "K1", Qt::Key_1, "1", xk::KP_0 + 1),
    pad(95, "K/", Qt::Key_Slash, "/", xk::KP_Divide),
    pad(96, "K8", Qt::Key_8, "8", xk::KP_0 + 8),
    pad(97, "K5", Qt::Key_5, "5", xk::KP_0 + 5),
    pad(98, "K2", Qt::Key_2, "2", xk::KP_0 + 2),
    pad(99, "K0", Qt::Key_0, "0", xk::KP_0),
    pad(100, "*", Qt::Key_Asterisk, "*", xk::KP_Multiply),
    pad(101, "K9", Qt::Key_9, "9", xk::KP_0 + 9),
    pad(102, "K6", Qt::Key_6, "6", xk::KP_0 + 6),
    pad(103, "K3", Qt::Key_3, "3", xk::KP_0 + 3),
    pad(104, ".", Qt::Key_Period, ".", xk::KP_Decimal),
    pad(105, "-", Qt::Key_Minus, "-", xk::KP_Subtract),
    pad(106, "+", Qt::Key_Plus, "+", xk::KP_Add),
    pad(108, "KEnt", Qt::Key_Enter, "\r", xk::KP_Enter),
    plain(110, "Esc", Qt::Key_Escape, "\x1b", xk::Escape),
    plain(112, "F1", Qt::Key_F1, "", xk::F1),
    plain(113, "F2", Qt::Key_F2, "", xk::F1 + 1),
    plain(114, "F3", Qt::Key_F3, "", xk::F1 + 2),
    plain(115, "F4", Qt::Key_F4, "", xk::F1 + 3),
    plain(116, "F5", Qt::Key_F5, "", xk::F1 + 4),
    plain(117, "F6", Qt::Key_F6, "", xk::F1 + 5),
    plain(118, "F7", Qt::Key_F7, "", xk::F1 + 6),
    plain(119, "F8", Qt::Key_F8, "", xk::F1 + 7),
    plain(120, "F9", Qt::Key_F9, "", xk::F1 + 8),
    plain(121, "F10", Qt::Key_F10, "", xk::F1 + 9),
    plain(122, "F11", Qt::Key_F11, "", xk::F1 + 10),
    plain(123, "F12", Qt::Key_F12, "", xk::F1 + 11),
    plain(124, "PrSc", Qt::Key_Print, "", xk::Print),
    plain(125, "ScLk", Qt::Key_ScrollLock, "", xk::Scroll_Lock),
    plain(126, "Paus", Qt::Key_Pause, "", xk::Pause),
    plain(127, "LGu", Qt::Key_Meta, "", xk::Super_L),
    plain(128, "RGu", Qt::Key_Meta, "", xk::Super_R),
    plain(129, "APP", Qt::Key_Menu, "", xk::Menu),
};

}  // namespace

// A linear search over the table; a position missing from it, such as 14 between = and BSp, gives
// nullopt, and FocusKeySink then sends nothing.
std::optional<SimKey> keyAtPosition(int position) {
    for (const SimKey& key : kKeys)
        if (key.position == position) return key;
    return std::nullopt;
}

// Only unshifted characters can be found, since each row's text is what its key types without
// Shift; 'A' or '!' give nothing.
std::optional<int> positionOfChar(char c) {
    // Without this check, '\0' would match the first row whose text is empty, Caps at 30.
    if (c == '\0') return std::nullopt;
    // Keypad rows are skipped, so a digit maps to the top row, and '*' and '+', which only keypad
    // rows type, give nothing. For a backslash the first row wins: 29, not 42, which sends the
    // same scan code.
    for (const SimKey& key : kKeys)
        if (!key.keypad && key.text[0] == c && key.text[1] == '\0') return key.position;
    return std::nullopt;
}

}  // namespace pallix::sim
