#pragma once

#include <optional>

namespace pallix {

inline constexpr short kWin9x = 98;
inline constexpr short kWinNT = 2000;

// 98 on the Windows 9x family, 2000 on the NT family, nothing otherwise.
// Linux, like NT, owns the keyboard controller and reads its output buffer itself.
std::optional<short> GetWinVersion();

}  // namespace pallix
