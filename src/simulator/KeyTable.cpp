#include "KeyTable.h"

#include <array>

namespace pallix::sim {

namespace {

// X11 keysyms (X11/keysymdef.h) used below.
namespace xk {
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

constexpr SimKey plain(int position, Qt::Key key, const char* text, unsigned long keysym) {
    return {position, key, false, text, keysym};
}
constexpr SimKey pad(int position, Qt::Key key, const char* text, unsigned long keysym) {
    return {position, key, true, text, keysym};
}

// One row per key position that a PC keyboard has (AT-101 numbering).
constexpr std::array kKeys{
    plain(1, Qt::Key_QuoteLeft, "`", '`'),
    plain(2, Qt::Key_1, "1", '1'),
    plain(3, Qt::Key_2, "2", '2'),
    plain(4, Qt::Key_3, "3", '3'),
    plain(5, Qt::Key_4, "4", '4'),
    plain(6, Qt::Key_5, "5", '5'),
    plain(7, Qt::Key_6, "6", '6'),
    plain(8, Qt::Key_7, "7", '7'),
    plain(9, Qt::Key_8, "8", '8'),
    plain(10, Qt::Key_9, "9", '9'),
    plain(11, Qt::Key_0, "0", '0'),
    plain(12, Qt::Key_Minus, "-", '-'),
    plain(13, Qt::Key_Equal, "=", '='),
    plain(15, Qt::Key_Backspace, "\b", xk::BackSpace),
    plain(16, Qt::Key_Tab, "\t", xk::Tab),
    plain(17, Qt::Key_Q, "q", 'q'),
    plain(18, Qt::Key_W, "w", 'w'),
    plain(19, Qt::Key_E, "e", 'e'),
    plain(20, Qt::Key_R, "r", 'r'),
    plain(21, Qt::Key_T, "t", 't'),
    plain(22, Qt::Key_Y, "y", 'y'),
    plain(23, Qt::Key_U, "u", 'u'),
    plain(24, Qt::Key_I, "i", 'i'),
    plain(25, Qt::Key_O, "o", 'o'),
    plain(26, Qt::Key_P, "p", 'p'),
    plain(27, Qt::Key_BracketLeft, "[", '['),
    plain(28, Qt::Key_BracketRight, "]", ']'),
    plain(29, Qt::Key_Backslash, "\\", '\\'),
    plain(30, Qt::Key_CapsLock, "", xk::Caps_Lock),
    plain(31, Qt::Key_A, "a", 'a'),
    plain(32, Qt::Key_S, "s", 's'),
    plain(33, Qt::Key_D, "d", 'd'),
    plain(34, Qt::Key_F, "f", 'f'),
    plain(35, Qt::Key_G, "g", 'g'),
    plain(36, Qt::Key_H, "h", 'h'),
    plain(37, Qt::Key_J, "j", 'j'),
    plain(38, Qt::Key_K, "k", 'k'),
    plain(39, Qt::Key_L, "l", 'l'),
    plain(40, Qt::Key_Semicolon, ";", ';'),
    plain(41, Qt::Key_Apostrophe, "'", '\''),
    plain(43, Qt::Key_Return, "\r", xk::Return),
    plain(44, Qt::Key_Shift, "", xk::Shift_L),
    plain(46, Qt::Key_Z, "z", 'z'),
    plain(47, Qt::Key_X, "x", 'x'),
    plain(48, Qt::Key_C, "c", 'c'),
    plain(49, Qt::Key_V, "v", 'v'),
    plain(50, Qt::Key_B, "b", 'b'),
    plain(51, Qt::Key_N, "n", 'n'),
    plain(52, Qt::Key_M, "m", 'm'),
    plain(53, Qt::Key_Comma, ",", ','),
    plain(54, Qt::Key_Period, ".", '.'),
    plain(55, Qt::Key_Slash, "/", '/'),
    plain(57, Qt::Key_Shift, "", xk::Shift_R),
    plain(58, Qt::Key_Control, "", xk::Control_L),
    plain(60, Qt::Key_Alt, "", xk::Alt_L),
    plain(61, Qt::Key_Space, " ", ' '),
    plain(62, Qt::Key_Alt, "", xk::Alt_R),
    plain(64, Qt::Key_Control, "", xk::Control_R),
    plain(75, Qt::Key_Insert, "", xk::Insert),
    plain(76, Qt::Key_Delete, "", xk::Delete),
    plain(79, Qt::Key_Left, "", xk::Left),
    plain(80, Qt::Key_Home, "", xk::Home),
    plain(81, Qt::Key_End, "", xk::End),
    plain(83, Qt::Key_Up, "", xk::Up),
    plain(84, Qt::Key_Down, "", xk::Down),
    plain(85, Qt::Key_PageUp, "", xk::Prior),
    plain(86, Qt::Key_PageDown, "", xk::Next),
    plain(89, Qt::Key_Right, "", xk::Right),
    pad(90, Qt::Key_NumLock, "", xk::NumLock),
    pad(91, Qt::Key_7, "7", xk::KP_0 + 7),
    pad(92, Qt::Key_4, "4", xk::KP_0 + 4),
    pad(93, Qt::Key_1, "1", xk::KP_0 + 1),
    pad(95, Qt::Key_Slash, "/", xk::KP_Divide),
    pad(96, Qt::Key_8, "8", xk::KP_0 + 8),
    pad(97, Qt::Key_5, "5", xk::KP_0 + 5),
    pad(98, Qt::Key_2, "2", xk::KP_0 + 2),
    pad(99, Qt::Key_0, "0", xk::KP_0),
    pad(100, Qt::Key_Asterisk, "*", xk::KP_Multiply),
    pad(101, Qt::Key_9, "9", xk::KP_0 + 9),
    pad(102, Qt::Key_6, "6", xk::KP_0 + 6),
    pad(103, Qt::Key_3, "3", xk::KP_0 + 3),
    pad(104, Qt::Key_Period, ".", xk::KP_Decimal),
    pad(105, Qt::Key_Minus, "-", xk::KP_Subtract),
    pad(106, Qt::Key_Plus, "+", xk::KP_Add),
    pad(108, Qt::Key_Enter, "\r", xk::KP_Enter),
    plain(110, Qt::Key_Escape, "\x1b", xk::Escape),
    plain(112, Qt::Key_F1, "", xk::F1),
    plain(113, Qt::Key_F2, "", xk::F1 + 1),
    plain(114, Qt::Key_F3, "", xk::F1 + 2),
    plain(115, Qt::Key_F4, "", xk::F1 + 3),
    plain(116, Qt::Key_F5, "", xk::F1 + 4),
    plain(117, Qt::Key_F6, "", xk::F1 + 5),
    plain(118, Qt::Key_F7, "", xk::F1 + 6),
    plain(119, Qt::Key_F8, "", xk::F1 + 7),
    plain(120, Qt::Key_F9, "", xk::F1 + 8),
    plain(121, Qt::Key_F10, "", xk::F1 + 9),
    plain(122, Qt::Key_F11, "", xk::F1 + 10),
    plain(123, Qt::Key_F12, "", xk::F1 + 11),
    plain(124, Qt::Key_Print, "", xk::Print),
    plain(125, Qt::Key_ScrollLock, "", xk::Scroll_Lock),
    plain(126, Qt::Key_Pause, "", xk::Pause),
    plain(127, Qt::Key_Meta, "", xk::Super_L),
    plain(128, Qt::Key_Meta, "", xk::Super_R),
    plain(129, Qt::Key_Menu, "", xk::Menu),
};

}  // namespace

std::optional<SimKey> keyAtPosition(int position) {
    for (const SimKey& key : kKeys)
        if (key.position == position) return key;
    return std::nullopt;
}

std::optional<int> positionOfChar(char c) {
    for (const SimKey& key : kKeys)
        if (!key.keypad && key.text[0] == c && key.text[1] == '\0') return key.position;
    return std::nullopt;
}

}  // namespace pallix::sim
