#pragma once

// The commands that give an executed port helper its right for root and the members of
// kPortGroup alone, as the uploader names them to the user.

#include <string>

namespace pallix::portwire {

// The group whose members, with root, may run an executed port helper.
inline constexpr char kPortGroup[] = "pallix";

// `text` as one word for a POSIX shell.
inline std::string shellWord(const std::string& text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// A user's name as a word for the shell: as it is where that is safe, else quoted; "$USER" for
// an unknown name.
inline std::string userWord(const std::string& name) {
    if (name.empty()) return "\"$USER\"";
    const bool plain = name.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
                           std::string::npos &&
                       name.front() != '-';
    return plain ? name : shellWord(name);
}

// The command that lets the user `name` into the group.
inline std::string letInCommand(const std::string& name) {
    return "sudo adduser " + userWord(name) + " " + kPortGroup;
}

// The helper at `helperPath` made root's and the group's alone, with its right (chown drops a
// file's capabilities, so setcap comes last), and the user let in: one indented line each.
inline std::string grantSteps(const std::string& helperPath, const std::string& name) {
    const std::string group = kPortGroup;
    const std::string helper = shellWord(helperPath);
    return "    sudo addgroup --system " + group + "\n    sudo chown root:" + group + " " + helper +
           "\n    sudo chmod 0750 " + helper + "\n    sudo setcap " +
           "cap_dac_read_search,cap_sys_rawio+ep" + " " + helper + "\n    " + letInCommand(name) +
           "\n";
}

// The end of every message that lets a user in.
inline constexpr char kLogInAgain[] =
    "then log out and in again (membership of a group counts from the next log-in) and start the "
    "uploader again.";

}  // namespace pallix::portwire
