#include "MachineLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "HelperAccess.h"
#include "LineMessage.h"
#include "platform/PortWire.h"

namespace pallix::porthelper {

namespace {

// The user that the process `pid` runs as: the first number, its real user, of the "Uid:" line of
// its status file, which everyone may read (though the process cannot be traced).
std::optional<uid_t> realUser(pid_t pid) {
    const std::string status = readSmallFile("/proc/" + std::to_string(pid) + "/status");
    const std::string key = "\nUid:";
    const std::size_t at = status.find(key);
    if (at == std::string::npos) return std::nullopt;
    const char* digits = status.c_str() + at + key.size();
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits, &end, 10);
    if (end == digits) return std::nullopt;
    return static_cast<uid_t>(value);
}

// The abstract address of `name`: a zero byte, then the name, without a terminating zero.
socklen_t abstractAddress(const std::string& name, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

std::optional<MachineLock::Holder> askHolder(const sockaddr_un& address, socklen_t length) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::nullopt;
    std::optional<MachineLock::Holder> holder;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // The connection waits in the holder's queue, never accepted; the kernel gives the holder's
    // credentials at once and drops the connection when this end closes.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.pid > 0)
        holder = MachineLock::Holder{credentials.pid,
                                     realUser(credentials.pid).value_or(credentials.uid)};
    close(fd);
    return holder;
}

// The process holding a flock(2) lock on the file open as `fd`, from the kernel's table of locks:
// lines such as "1: FLOCK  ADVISORY  WRITE 1234 00:1a:5678 0 EOF", whose device is "major:minor"
// in hexadecimal. Lines for waiting locks ("1: -> FLOCK ...") name no holder.
std::optional<MachineLock::Holder> flockHolder(int fd) {
    struct stat file {};
    if (fstat(fd, &file) != 0) return std::nullopt;
    std::ifstream locks("/proc/locks");
    std::string line;
    // The table has a line per lock on the machine: a bound keeps a huge one from holding us up.
    for (int lines = 0; lines < 100000 && std::getline(locks, line); ++lines) {
        int pid = 0;
        unsigned devMajor = 0, devMinor = 0;
        unsigned long inode = 0;
        if (std::sscanf(line.c_str(), "%*d: FLOCK %*s %*s %d %x:%x:%lu", &pid, &devMajor, &devMinor,
                        &inode) != 4)
            continue;
        if (inode != file.st_ino || devMajor != major(file.st_dev) ||
            devMinor != minor(file.st_dev) || pid <= 0)
            continue;
        const auto uid = realUser(pid);
        if (!uid) return std::nullopt;
        return MachineLock::Holder{pid, *uid};
    }
    return std::nullopt;
}

void waitALittle() {
    const timespec interval{0, 50 * 1000 * 1000};
    nanosleep(&interval, nullptr);
}

}  // namespace

LockFile::LockFile(LockFile&& other) noexcept
    : path(std::move(other.path)), fd(other.fd), error(other.error) {
    other.fd = -1;
}

LockFile::~LockFile() {
    if (fd >= 0) close(fd);
}

LockFile openLockFile(const std::string& path) {
    LockFile file;
    file.path = path;
    if (path.empty()) {
        file.error = ENOENT;
        return file;
    }
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    struct stat status {};
    if (file.fd < 0) {
        file.error = errno;
    } else if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        file.error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        close(file.fd);
        file.fd = -1;
    }
    return file;
}

MachineLock::MachineLock(LockFile file, const std::string& name,
                         std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    if (file.fd >= 0) {
        lockFile(file, deadline);
    } else if (file.error != ENOENT) {
        // A lock file that is there but cannot be used must not be passed over for the name:
        // another helper may hold the file.
        error_ = file.error;
        failedFile_ = file.path;
    } else {
        bindName(name, deadline);
    }
}

void MachineLock::lockFile(LockFile& file, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (flock(file.fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = file.fd;
            file.fd = -1;
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            error_ = errno;
            failedFile_ = file.path;
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            holder_ = flockHolder(file.fd);
            return;
        }
        waitALittle();
    }
}

void MachineLock::bindName(const std::string& name,
                           std::chrono::steady_clock::time_point deadline) {
    sockaddr_un address;
    const socklen_t length = abstractAddress(name, address);
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error_ = errno;
            return;
        }
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
            listen(fd, SOMAXCONN) == 0) {
            fd_ = fd;
            return;
        }
        const int error = errno;
        close(fd);
        if (error != EADDRINUSE) {
            error_ = error;
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            holder_ = askHolder(address, length);
            return;
        }
        waitALittle();
    }
}

MachineLock::~MachineLock() {
    if (fd_ >= 0) close(fd_);
}

std::string lockMessage(const MachineLock& lock) {
    const std::string trySimulator = portwire::kTrySimulator;
    if (lock.error() != 0) {
        const std::string reason =
            "The uploader cannot make sure that it alone talks to the encoder: the port service "
            "could not take the machine's lock that keeps a second uploader away (" +
            (lock.failedFile().empty() ? std::string() : lock.failedFile() + ": ") +
            std::string(std::strerror(lock.error())) + ").\n\n";
        // systemd-tmpfiles makes the lock file for the service's account at boot.
        if (!lock.failedFile().empty() && (lock.error() == EACCES || lock.error() == EPERM))
            return reason +
                   "The file belongs to the service's account as the package's tmpfiles.d "
                   "snippet makes it: sudo systemd-tmpfiles --create pallix-port.conf mends it. " +
                   kServiceRemedy + " " + trySimulator;
        return reason +
               "Start the uploader again; if this happens again, install the uploader again. " +
               trySimulator;
    }
    std::string who;
    if (const auto holder = lock.holder())
        who = " (port service process " + std::to_string(holder->pid) + ")";
    return "The encoder is in use by another uploader" + who +
           ": only one uploader on this PC may talk to it at a time.\n\nClose the other uploader, "
           "then start this one again. " +
           trySimulator;
}

}  // namespace pallix::porthelper
