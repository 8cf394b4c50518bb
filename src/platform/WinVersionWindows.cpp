// The Windows family, from GetVersionExA. Plain Win32, no Qt.
#include <windows.h>

#include "WinVersion.h"

namespace pallix {

static_assert(sizeof(OSVERSIONINFOA) == 148, "OSVERSIONINFOA is the 148-byte record");

std::optional<short> GetWinVersion() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = 148;
    // Deprecated, as newer systems report an older version number to it; the platform id, all
    // that is read here, stays true.
#if defined(_MSC_VER)
#pragma warning(suppress : 4996)
#endif
    GetVersionExA(&info);  // its result is not looked at: an unfilled record maps to nothing
    if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return kWin9x;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) return kWinNT;
    return std::nullopt;
}

}  // namespace pallix
