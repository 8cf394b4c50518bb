#include "ScanCodes.h"

#include <array>

namespace pallix::keys {
namespace {

struct ScanCode {
    short position;
    unsigned short kernel;   // the kernel's key code (linux/input-event-codes.h)
    unsigned short windows;  // set 1; 0x100 for the E0 prefix
};

// Every key that the editor can assign. Below 0x59 the kernel's key codes are the scan codes of
// set 1.
constexpr auto plain(int position, int code) {
    return ScanCode{short(position), (unsigned short)(code), (unsigned short)(code)};
}
constexpr auto extended(int position, int kernel, int set1) {
    return ScanCode{short(position), (unsigned short)(kernel), (unsigned short)(0x100 | set1)};
}

constexpr std::array kScanCodes{
    plain(110, 0x01),          // Esc
    plain(2, 0x02),            // 1
    plain(3, 0x03),            // 2
    plain(4, 0x04),            // 3
    plain(5, 0x05),            // 4
    plain(6, 0x06),            // 5
    plain(7, 0x07),            // 6
    plain(8, 0x08),            // 7
    plain(9, 0x09),            // 8
    plain(10, 0x0A),           // 9
    plain(11, 0x0B),           // 0
    plain(12, 0x0C),           // -
    plain(13, 0x0D),           // =
    plain(15, 0x0E),           // Backspace
    plain(16, 0x0F),           // Tab
    plain(17, 0x10),           // Q
    plain(18, 0x11),           // W
    plain(19, 0x12),           // E
    plain(20, 0x13),           // R
    plain(21, 0x14),           // T
    plain(22, 0x15),           // Y
    plain(23, 0x16),           // U
    plain(24, 0x17),           // I
    plain(25, 0x18),           // O
    plain(26, 0x19),           // P
    plain(27, 0x1A),           // [
    plain(28, 0x1B),           // ]
    plain(43, 0x1C),           // Enter
    plain(58, 0x1D),           // L Ctrl
    plain(31, 0x1E),           // A
    plain(32, 0x1F),           // S
    plain(33, 0x20),           // D
    plain(34, 0x21),           // F
    plain(35, 0x22),           // G
    plain(36, 0x23),           // H
    plain(37, 0x24),           // J
    plain(38, 0x25),           // K
    plain(39, 0x26),           // L
    plain(40, 0x27),           // ;
    plain(41, 0x28),           // '
    plain(1, 0x29),            // ~
    plain(44, 0x2A),           // L Shift
    plain(29, 0x2B),           // backslash
    plain(42, 0x2B),           // the international key beside Enter
    plain(46, 0x2C),           // Z
    plain(47, 0x2D),           // X
    plain(48, 0x2E),           // C
    plain(49, 0x2F),           // V
    plain(50, 0x30),           // B
    plain(51, 0x31),           // N
    plain(52, 0x32),           // M
    plain(53, 0x33),           // ,
    plain(54, 0x34),           // .
    plain(55, 0x35),           // /
    plain(57, 0x36),           // R Shift
    plain(100, 0x37),          // keypad *
    plain(60, 0x38),           // L Alt
    plain(61, 0x39),           // Space
    plain(112, 0x3B),          // F1
    plain(113, 0x3C),          // F2
    plain(114, 0x3D),          // F3
    plain(115, 0x3E),          // F4
    plain(116, 0x3F),          // F5
    plain(117, 0x40),          // F6
    plain(118, 0x41),          // F7
    plain(119, 0x42),          // F8
    plain(120, 0x43),          // F9
    plain(121, 0x44),          // F10
    plain(91, 0x47),           // keypad 7
    plain(96, 0x48),           // keypad 8
    plain(101, 0x49),          // keypad 9
    plain(105, 0x4A),          // keypad -
    plain(92, 0x4B),           // keypad 4
    plain(97, 0x4C),           // keypad 5
    plain(102, 0x4D),          // keypad 6
    plain(106, 0x4E),          // keypad +
    plain(93, 0x4F),           // keypad 1
    plain(98, 0x50),           // keypad 2
    plain(103, 0x51),          // keypad 3
    plain(99, 0x52),           // keypad 0
    plain(104, 0x53),          // keypad .
    plain(122, 0x57),          // F11
    plain(123, 0x58),          // F12
    extended(108, 96, 0x1C),   // keypad Enter
    extended(64, 97, 0x1D),    // R Ctrl
    extended(62, 100, 0x38),   // R Alt
    extended(80, 102, 0x47),   // Home
    extended(83, 103, 0x48),   // Up
    extended(85, 104, 0x49),   // Page Up
    extended(79, 105, 0x4B),   // Left
    extended(89, 106, 0x4D),   // Right
    extended(81, 107, 0x4F),   // End
    extended(84, 108, 0x50),   // Down
    extended(86, 109, 0x51),   // Page Down
    extended(75, 110, 0x52),   // Insert
    extended(76, 111, 0x53),   // Delete
    extended(127, 125, 0x5B),  // L GUI
    extended(128, 126, 0x5C),  // R GUI
    extended(129, 127, 0x5D),  // Application (menu)
};

quint32 native(const ScanCode& key) {
#ifdef Q_OS_WIN
    return key.windows;
#else
    return quint32(key.kernel) + 8;
#endif
}

}  // namespace

quint32 nativeScanCode(int position) {
    for (const ScanCode& key : kScanCodes)
        if (key.position == position) return native(key);
    return 0;
}

std::vector<int> positionsOfScanCode(quint32 nativeScanCode) {
    std::vector<int> positions;
    if (nativeScanCode == 0) return positions;
    for (const ScanCode& key : kScanCodes)
        if (native(key) == nativeScanCode) positions.push_back(key.position);
    return positions;
}

}  // namespace pallix::keys
