// The Windows family, from GetVersionExA. Plain Win32, no Qt.
#include <windows.h>

#include "WinVersion.h"

namespace pallix {

std::optional<short> GetWinVersion() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = 148;  // the size of OSVERSIONINFOA
#if defined(_MSC_VER)
#pragma warning(suppress : 4996)
#endif
    GetVersionExA(&info);  // its result is not looked at: an unfilled record maps to nothing
    if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return kWin9x;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) return kWinNT;
    return std::nullopt;
}

}  // namespace pallix
