// The port helper's test stand-in for the kernel's port I/O: it reaches no port. Set by the
// environment that the helper starts with (read before the helper empties it):
//   PALLIX_PORT_RECORD  a file to which each access is appended as a line "in 100 0" or
//                       "out 96 243" (port and value in decimal)
//   PALLIX_PORT_STATUS  the values that successive reads give, e.g. "1,1,1,0"; the last one
//                       repeats (0 when unset)
//   PALLIX_PORT_FAULT   "refuse": access is refused (EPERM); "unsupported": the system has no
//                       port access (ENOSYS); "exit:N", "hang:N", "garbage:N":
//                       at the Nth access (counting from 1) the helper ends, waits forever, or
//                       writes bytes outside the protocol to its output
//   PALLIX_PORT_GRANTS  a file to which each request for port access is appended as a line
//                       "96 1" (first port and count, in decimal)
//   PALLIX_PORT_LOCKDOWN the file read as the kernel's lockdown file (none when unset)
//   PALLIX_PORT_LOCK    the machine lock's name; unset, one of this helper's own, so that helpers
//                       of unrelated tests never meet
//   PALLIX_PORT_LOCK_FILE the machine's lock file (none when unset, so that the name is held)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PortIo.h"
#include "RecordingLine.h"

namespace pallix::porthelper {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class RecordingPorts : public PortIo {
public:
    RecordingPorts()
        : record_(environment("PALLIX_PORT_RECORD")),
          grants_(environment("PALLIX_PORT_GRANTS")),
          lockdownFile_(environment("PALLIX_PORT_LOCKDOWN")),
          lockFile_(environment("PALLIX_PORT_LOCK_FILE")),
          lockName_(environment("PALLIX_PORT_LOCK")) {
        if (lockName_.empty()) lockName_ = "pallix-port-recording-" + std::to_string(getpid());
        const std::string status = environment("PALLIX_PORT_STATUS");
        for (std::size_t at = 0; at < status.size();) {
            std::size_t end = status.find(',', at);
            if (end == std::string::npos) end = status.size();
            status_.push_back(static_cast<std::uint8_t>(
                std::strtoul(status.substr(at, end - at).c_str(), nullptr, 0)));
            at = end + 1;
        }
        const std::string fault = environment("PALLIX_PORT_FAULT");
        const std::size_t colon = fault.find(':');
        fault_ = fault.substr(0, colon);
        if (colon != std::string::npos)
            faultAt_ = std::strtol(fault.c_str() + colon + 1, nullptr, 10);
    }

    int requestAccess(unsigned long from, unsigned long count) override {
        if (fault_ == "refuse") return EPERM;
        if (fault_ == "unsupported") return ENOSYS;
        append(grants_, std::to_string(from) + " " + std::to_string(count) + "\n");
        return 0;
    }
    std::string lockdownFile() const override { return lockdownFile_; }
    std::string lockFile() const override { return lockFile_; }
    std::string lockName() const override { return lockName_; }
    std::uint8_t inb(std::uint16_t port) override {
        access();
        std::uint8_t value = 0;
        if (!status_.empty()) {
            value = status_.front();
            if (status_.size() > 1) status_.erase(status_.begin());
        }
        note("in", port, value);
        recordingLineStatusRead();
        return value;
    }
    void outb(std::uint16_t port, std::uint8_t value) override {
        access();
        note("out", port, value);
        if (port == 0x60) recordingLineHeard(value);
    }

private:
    void access() {
        if (++accesses_ != faultAt_) return;
        if (fault_ == "exit") _exit(3);
        if (fault_ == "hang")
            for (;;) pause();
        if (fault_ == "garbage") {
            const char junk[] = "<html>";
            if (write(STDOUT_FILENO, junk, sizeof junk - 1) < 0) _exit(4);
        }
    }
    void note(const char* op, std::uint16_t port, std::uint8_t value) {
        char line[32];
        std::snprintf(line, sizeof line, "%s %u %u\n", op, port, value);
        append(record_, line);
    }
    static void append(const std::string& path, const std::string& line) {
        if (path.empty()) return;
        // Opened for each line: the helper closes every inherited descriptor after start.
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) _exit(5);
        if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(5);
        close(fd);
    }

    std::string record_;
    std::string grants_;
    std::string lockdownFile_;
    std::string lockFile_;
    std::string lockName_;
    std::vector<std::uint8_t> status_;
    std::string fault_;
    long faultAt_ = 0;
    long accesses_ = 0;
};

}  // namespace

std::unique_ptr<PortIo> makePortIo() {
    return std::make_unique<RecordingPorts>();
}

}  // namespace pallix::porthelper
