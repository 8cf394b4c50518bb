#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace pallix::porthelper {

// The machine's one place at the encoder: an abstract Unix socket name that one helper binds and
// holds for as long as it runs. The kernel frees the name when the holder ends, however it ends,
// and nothing of it lies in a file system. A second helper cannot bind the name; it connects to
// it instead and learns the holder's process from the kernel.
class MachineLock {
public:
    struct Holder {
        pid_t pid = 0;
        uid_t uid = 0;
    };

    // Takes `name`, trying again for up to `patience` while another process holds it (such as the
    // helper of an uploader that is just ending).
    MachineLock(const std::string& name, std::chrono::milliseconds patience);
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Why the lock could not be taken other than that another holds it: an errno value, else 0.
    int error() const { return error_; }
    // The process that holds it, where the kernel told.
    std::optional<Holder> holder() const { return holder_; }

private:
    int fd_ = -1;
    int error_ = 0;
    std::optional<Holder> holder_;
};

// The user on whose behalf a holder serves: the user of the uploader that started it (its parent
// process), else the holder's own user. Empty when neither can be told.
std::string holderUser(const MachineLock::Holder& holder);

// What the user is told when the lock was not taken: another uploader at the encoder, named by
// its user and process where they are known, or the lock's own failure.
std::string lockMessage(const MachineLock& lock);

}  // namespace pallix::porthelper
