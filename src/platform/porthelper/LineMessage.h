#pragma once

#include <string>

namespace pallix::porthelper {

// `text` as one word for a POSIX shell. Inline, for the uploader's messages too (GrantSteps.h).
inline std::string shellWord(const std::string& text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The message for the user when the keyboard line's input device could not be opened (`error`,
// an errno value, at `where`): why, and what to do where something can be done. What the
// uploader does instead is its own to say.
std::string lineMissingMessage(int error, const std::string& where, const std::string& helperPath);

// The remedy for a helper that has only part of its right (cap_sys_rawio alone, as an older
// install gave it): "give the port helper ... its whole right once with", the setcap command for
// `helperPath` on an indented line of its own, and "then start the uploader again."
std::string wholeRightRemedy(const std::string& helperPath);

// The right that the helper's file needs, as setcap writes it.
inline constexpr char kHelperRight[] = "cap_dac_read_search,cap_sys_rawio+ep";

}  // namespace pallix::porthelper
