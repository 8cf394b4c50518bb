#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace pallix::porthelper {

// The process at the other end of the service's connection, as polkit names a process: its id,
// its start time (in clock ticks after boot, field 22 of /proc/<pid>/stat), so that a process id
// used again by another process is not taken for it, and its user.
struct Caller {
    pid_t pid = 0;
    uid_t uid = 0;
    std::uint64_t startTime = 0;
};

// The start time in the text of a /proc/<pid>/stat file; nothing when the text is not such a file.
// The process's name (field 2, in parentheses) may hold any byte, blanks and ')' too: the fields
// are counted after its last ')'.
std::optional<std::uint64_t> statStartTime(const std::string& stat);

// The caller of the connection `fd`, from the kernel's credentials of the socket's peer and its
// process's start time. The process is taken only while it is still the one that connected: its
// /proc entry is its user's, and it started no later than this process, which systemd started for
// the connection. Nothing when `fd` is not a connected socket (`error` is then ENOTSOCK) or the
// process cannot be told (`error` gets the errno value).
std::optional<Caller> connectionCaller(int fd, int& error);

}  // namespace pallix::porthelper
