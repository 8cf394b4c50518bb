#pragma once

#include <optional>
#include <string>

namespace pallix::win {

// Text conversions for the Win32 calls. The program's texts are UTF-8; registry names and data
// are Windows-1252 bytes; the "A" calls take the system's ANSI code page.

// UTF-16 for the "W" calls; nothing when the text is not valid UTF-8.
std::optional<std::wstring> wideFromUtf8(const std::string& utf8);

// UTF-8 of a UTF-16 text (the system's own messages).
std::string utf8FromWide(const std::wstring& wide);

// The text in the system's ANSI code page, for the "A" calls; nothing when the code page cannot
// hold it exactly (no character is ever replaced by a look-alike or a question mark).
std::optional<std::string> ansiFromUtf8(const std::string& utf8);
std::optional<std::string> ansiFromWindows1252(const std::string& windows1252);

}  // namespace pallix::win
