#pragma once

// The commands that give the port helper its right for root and the members of kPortGroup alone,
// as the helper and the uploader name them to the user. Plain C++, for both.

#include <string>

#include "LineMessage.h"
#include "PortWire.h"

namespace pallix::portwire {

// A user's name as a word for the shell: as it is where that is safe, else quoted; "$USER" for
// an unknown name.
inline std::string userWord(const std::string& name) {
    if (name.empty()) return "\"$USER\"";
    const bool plain = name.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
                           std::string::npos &&
                       name.front() != '-';
    return plain ? name : porthelper::shellWord(name);
}

// The command that lets the user `name` into the group.
inline std::string letInCommand(const std::string& name) {
    return "sudo adduser " + userWord(name) + " " + kPortGroup;
}

// The helper at `helperPath` made root's and the group's alone, with its right (chown drops a
// file's capabilities, so setcap comes last), and the user let in: one indented line each.
inline std::string grantSteps(const std::string& helperPath, const std::string& name) {
    const std::string group = kPortGroup;
    const std::string helper = porthelper::shellWord(helperPath);
    return "    sudo addgroup --system " + group + "\n    sudo chown root:" + group + " " + helper +
           "\n    sudo chmod 0750 " + helper + "\n    sudo setcap " + porthelper::kHelperRight +
           " " + helper + "\n    " + letInCommand(name) + "\n";
}

// The end of every message that lets a user in.
inline constexpr char kLogInAgain[] =
    "then log out and in again (membership of a group counts from the next log-in) and start the "
    "uploader again.";

}  // namespace pallix::portwire
