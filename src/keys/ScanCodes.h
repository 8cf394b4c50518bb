#pragma once

#include <QtGlobal>
#include <vector>

// Which key of the editor's keyboard a key event of the PC's keyboard comes from, by the scan
// code that the platform reports with it (QKeyEvent::nativeScanCode). The scan code keeps apart
// what Qt's key merges: left and right Shift, Ctrl and Alt, the keypad's Enter and the main one.
namespace pallix::keys {

// The native scan code of the key at a key position: on Linux, X11 and Wayland the XKB key
// code (the kernel's key code plus 8); on Windows the scan code of set 1, with 0x100 added for a
// key sent with the E0 prefix. 0 for a position that is no key the editor can assign.
quint32 nativeScanCode(int position);

// The key positions of a native scan code: one, or two for the backslash key's code, which the
// international key beside Enter (42) sends too. None for a code of no such key.
std::vector<int> positionsOfScanCode(quint32 nativeScanCode);

}  // namespace pallix::keys
