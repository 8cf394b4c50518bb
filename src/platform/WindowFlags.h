#pragma once

#include <Qt>

namespace pallix {

// The title bar of a window whose size is fixed: its title, the window menu and close, and never
// maximise, which Qt offers on a top-level window unless told otherwise and which does nothing
// useful there.
inline constexpr Qt::WindowFlags kFixedSizeTitleBar =
    Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint;
// A window of fixed size that the user may set aside: the same, with minimise.
inline constexpr Qt::WindowFlags kFixedSizeWindow =
    Qt::Window | kFixedSizeTitleBar | Qt::WindowMinimizeButtonHint;

}  // namespace pallix
