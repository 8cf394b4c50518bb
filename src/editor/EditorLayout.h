#pragma once

#include <QRect>
#include <QSize>

// Where the editor's controls lie, in pixels (the design's twips divided by 15). The editor
// places its controls at these rectangles, and the artwork program draws the name box, the
// letter box, the painted buttons and the keyboard's tray under them. The input labels follow
// the board's terminals (BoardTerminals.h) and the keys the key position table.
namespace pallix::editorlayout {

inline constexpr QSize kClient{640, 450};                // 9600 x 6750 twips
inline constexpr QRect kNameField{174, 251, 107, 13};    // lblProfileName
inline constexpr QRect kLetter{417, 246, 25, 25};        // lbl_CurrSet
inline constexpr QRect kSaveButton{460, 245, 74, 29};    // img_Save
inline constexpr QRect kCancelButton{541, 245, 84, 29};  // Image1
inline constexpr QRect kDummyButton{589, 298, 13, 10};   // cmd_Dummy, behind the R GUI key
inline constexpr QRect kKeyboard{27, 295, 593, 145};     // the area the shown keys cover

// An input label's size, and the left edge of the k-th terminal of a row.
inline constexpr QSize kInputLabel{24, 15};
inline constexpr int terminalLeft(int column) {
    return 38 + 26 * column;
}
inline constexpr int kTerminalPitch = 26;

}  // namespace pallix::editorlayout
