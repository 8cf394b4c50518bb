#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace pallix::porthelper {

// The machine's lock file, opened for reading (the service's account alone may open it). `error`
// is an errno value, ENOENT where there is no such file.
struct LockFile {
    LockFile() = default;
    LockFile(LockFile&& other) noexcept;
    LockFile& operator=(LockFile&&) = delete;
    ~LockFile();

    std::string path;
    int fd = -1;
    int error = 0;
};
LockFile openLockFile(const std::string& path);

// The machine's one place at the encoder, which one helper holds for as long as it runs and the
// kernel frees when the holder ends, however it ends:
// - the lock file, locked with flock(2): only root can make it, and only the service's account
//   can open it;
// - where there is no lock file, an abstract Unix socket name, bound and held. Any program can
//   take a name first, so this keeps uploaders apart but does not stop a squatter.
// A second holder learns the first's process from the kernel: /proc/locks, or the credentials of
// a connection to the name.
class MachineLock {
public:
    // The holder's process, and the user it runs as (its real user).
    struct Holder {
        pid_t pid = 0;
        uid_t uid = 0;
    };

    // Takes the lock `file` where it is there, else `name`, trying again for up to `patience`
    // while another process holds it (such as the helper of an uploader that is just ending).
    MachineLock(LockFile file, const std::string& name, std::chrono::milliseconds patience);
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Why the lock could not be taken other than that another holds it: an errno value, else 0.
    int error() const { return error_; }
    // The lock file where that was what failed, else empty.
    const std::string& failedFile() const { return failedFile_; }
    // The process that holds it, where the kernel told.
    std::optional<Holder> holder() const { return holder_; }

private:
    void lockFile(LockFile& file, std::chrono::steady_clock::time_point deadline);
    void bindName(const std::string& name, std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    int error_ = 0;
    // The lock file that could not be opened or locked, for the message.
    std::string failedFile_;
    std::optional<Holder> holder_;
};

// What the user is told when the lock was not taken: another uploader at the encoder, named by its
// service's process where the kernel told, or the lock's own failure, with what mends it.
std::string lockMessage(const MachineLock& lock);

}  // namespace pallix::porthelper
