#include "Caller.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "HelperAccess.h"

namespace pallix::porthelper {

namespace {

// Field 22 of a process's stat file, counted from field 3, the first after the name.
constexpr int kStartTimeAfterName = 22 - 2;

std::optional<std::uint64_t> startTimeIn(const char* folder) {
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const std::optional<std::uint64_t> started = statStartTime(readSmallFile("stat", fd));
    close(fd);
    return started;
}

}  // namespace

std::optional<std::uint64_t> statStartTime(const std::string& stat) {
    const std::size_t name = stat.rfind(')');
    if (name == std::string::npos) return std::nullopt;
    std::size_t at = name + 1;
    for (int field = 0; field < kStartTimeAfterName; ++field) {
        if (at >= stat.size() || stat[at] != ' ') return std::nullopt;
        at = stat.find_first_not_of(' ', at);
        if (at == std::string::npos) return std::nullopt;
        if (field + 1 < kStartTimeAfterName) at = stat.find(' ', at);
    }
    const char* digits = stat.c_str() + at;
    if (*digits < '0' || *digits > '9') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(digits, &end, 10);
    if (errno != 0 || (*end != ' ' && *end != '\n' && *end != '\0')) return std::nullopt;
    return value;
}

std::optional<Caller> connectionCaller(int fd, int& error) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        error = errno;
        return std::nullopt;
    }
    if (credentials.pid <= 0) {
        error = ESRCH;
        return std::nullopt;
    }
    const std::string folder = "/proc/" + std::to_string(credentials.pid);
    // The process's folder, held open while its stat file is read from it: the file read is the
    // folder's even if the process ends meanwhile.
    const int process = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (process < 0) {
        error = errno;
        return std::nullopt;
    }
    struct stat owner {};
    const std::optional<std::uint64_t> started = statStartTime(readSmallFile("stat", process));
    const bool held = fstat(process, &owner) == 0;
    close(process);
    const std::optional<std::uint64_t> ownStart = startTimeIn("/proc/self");
    // A process id that another process took after the caller ended belongs to that process: it
    // started after this one, or runs as another user.
    if (!held || !started || !ownStart || *started > *ownStart || owner.st_uid != credentials.uid) {
        error = ESRCH;
        return std::nullopt;
    }
    return Caller{credentials.pid, credentials.uid, *started};
}

}  // namespace pallix::porthelper
