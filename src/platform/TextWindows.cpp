// Text conversions for the Win32 calls. Plain Win32, no Qt.
#include "TextWindows.h"

#include <windows.h>

namespace pallix::win {
namespace {

// The code page identifier of Windows-1252.
constexpr UINT kWindows1252 = 1252;

// Two calls: the first, with no buffer, gives the UTF-16 length, and the second fills exactly that
// many units. Empty text returns at once, because the API treats a zero length as an error.
std::optional<std::wstring> wideFrom(UINT codePage, DWORD flags, const std::string& text) {
    if (text.empty()) return std::wstring{};
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
    // With MB_ERR_INVALID_CHARS, an invalid sequence makes the sizing call fail, which gives
    // nothing.
    if (needed <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    if (MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), needed) != needed)
        return std::nullopt;
    return wide;
}

// The system's ANSI code page form of a UTF-16 text, refusing any character it cannot hold.
std::optional<std::string> ansiFromWide(const std::wstring& wide) {
    if (wide.empty()) return std::string{};
    const UINT codePage = GetACP();
    // Code pages that map every character (UTF-8, UTF-7) take neither flag nor default check.
    const bool unicode = codePage == CP_UTF8 || codePage == CP_UTF7;
    // WC_NO_BEST_FIT_CHARS stops characters from being mapped to look-alikes, so a missing
    // character shows up as a replaced default instead.
    const DWORD flags = unicode ? 0 : WC_NO_BEST_FIT_CHARS;
    const int length = static_cast<int>(wide.size());
    BOOL replaced = FALSE;
    BOOL* const check = unicode ? nullptr : &replaced;
    const int needed =
        WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, check);
    // Checked after the sizing call already, so text that would need a replacement is refused
    // before any allocation.
    if (needed <= 0 || replaced) return std::nullopt;
    std::string ansi(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByte(codePage, flags, wide.data(), length, ansi.data(), needed, nullptr,
                            check) != needed ||
        replaced)
        return std::nullopt;
    return ansi;
}

}  // namespace

std::optional<std::wstring> wideFromUtf8(const std::string& utf8) {
    return wideFrom(CP_UTF8, MB_ERR_INVALID_CHARS, utf8);
}

// Returns empty both for empty input and when sizing fails.
std::string utf8FromWide(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length = static_cast<int>(wide.size());
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr, nullptr);
    return utf8;
}

std::optional<std::string> ansiFromUtf8(const std::string& utf8) {
    // When the ANSI code page is itself UTF-8, the bytes are returned as given; the UTF-16
    // conversion only checks that they are valid.
    if (GetACP() == CP_UTF8) {
        if (!wideFromUtf8(utf8)) return std::nullopt;
        return utf8;
    }
    const std::optional<std::wstring> wide = wideFromUtf8(utf8);
    if (!wide) return std::nullopt;
    return ansiFromWide(*wide);
}

std::optional<std::string> ansiFromWindows1252(const std::string& windows1252) {
    // Same code page: the bytes are returned unchanged.
    if (GetACP() == kWindows1252) return windows1252;
    // Otherwise goes through UTF-16, refusing any character that the system code page lacks.
    const std::optional<std::wstring> wide = wideFrom(kWindows1252, 0, windows1252);
    if (!wide) return std::nullopt;
    return ansiFromWide(*wide);
}

}  // namespace pallix::win
