// The port service's test stand-ins for polkit and logind. Set by the environment that the service
// starts with:
//   PALLIX_PORT_POLKIT    unset or empty: every caller is allowed; "bus": polkit itself is asked
//                         over the system bus (DBUS_SYSTEM_BUS_ADDRESS, where a test runs a
//                         stand-in that speaks polkit's interface); else a file whose first word,
//                         read at every question, is the answer: "yes", "no" or "absent" (polkit
//                         not running). Each question to the file is noted in PALLIX_PORT_RECORD as
//                         "polkit UID".
//   PALLIX_PORT_SESSIONS  a file that stands for logind's state: each change of it is a change of
//                         logind's (none watched when unset)
// A connection that is a pipe (the uploader that executes the service) is its parent process's.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Authority.h"
#include "HelperAccess.h"

namespace pallix::porthelper {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void note(const std::string& line) {
    const std::string record = environment("PALLIX_PORT_RECORD");
    if (record.empty()) return;
    const int fd = open(record.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) _exit(5);
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(5);
    close(fd);
}

class FileAuthority : public Authority {
public:
    explicit FileAuthority(std::string path) : path_(std::move(path)) {}
    Verdict check(const Caller& caller) override {
        note("polkit " + std::to_string(caller.uid));
        const std::string text = readSmallFile(path_);
        const std::string word = text.substr(0, text.find_first_of(" \n"));
        if (word == "yes") return {Verdict::Kind::Allowed, {}};
        if (word == "absent")
            return {Verdict::Kind::Absent, "The name org.freedesktop.PolicyKit1 was not provided"};
        return {Verdict::Kind::Denied, {}};
    }

private:
    std::string path_;
};

class AllowAll : public Authority {
public:
    Verdict check(const Caller&) override { return {Verdict::Kind::Allowed, {}}; }
};

class FileWatch : public SessionWatch {
public:
    explicit FileWatch(const std::string& path) {
        if (path.empty()) return;
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_CLOSE_WRITE | IN_ATTRIB) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FileWatch() override {
        if (fd_ >= 0) close(fd_);
    }
    int descriptor() const override { return fd_; }
    void flush() override {
        char events[4096];
        while (fd_ >= 0 && read(fd_, events, sizeof events) > 0) {
        }
    }

private:
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<Authority> makeAuthority() {
    const std::string polkit = environment("PALLIX_PORT_POLKIT");
    if (polkit.empty()) return std::make_unique<AllowAll>();
    if (polkit == "bus") return makePolkitAuthority();
    return std::make_unique<FileAuthority>(polkit);
}

std::unique_ptr<SessionWatch> makeSessionWatch() {
    return std::make_unique<FileWatch>(environment("PALLIX_PORT_SESSIONS"));
}

std::optional<Caller> callerOfPipe() {
    struct stat input {};
    if (fstat(STDIN_FILENO, &input) != 0 || !S_ISFIFO(input.st_mode)) return std::nullopt;
    const pid_t parent = getppid();
    const std::optional<std::uint64_t> started =
        statStartTime(readSmallFile("/proc/" + std::to_string(parent) + "/stat"));
    return Caller{parent, getuid(), started.value_or(0)};
}

}  // namespace pallix::porthelper
