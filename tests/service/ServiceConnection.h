#pragma once

// The service's test build on a connection of a socket, as systemd hands it one (Accept=yes): the
// service's end of a socket pair is its standard input and output, and the caller is the process
// that made the pair. Plain POSIX, for child processes that have become another user.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "AsUser.h"
#include "platform/PortWire.h"

namespace pallix::test {

// The connection to a service started at `program` (with this process's environment), and its
// requests.
class ServiceConnection {
public:
    explicit ServiceConnection(const std::string& program) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
        service_ = fork();
        if (service_ == 0) {
            dup2(ends[1], STDIN_FILENO);
            dup2(ends[1], STDOUT_FILENO);
            execl(program.c_str(), program.c_str(), nullptr);
            _exit(127);
        }
        ::close(ends[1]);
        fd_ = ends[0];
    }
    ~ServiceConnection() {
        close();
        if (service_ > 0) waitpid(service_, nullptr, 0);
    }
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    // The greeting: "ready", or "refused: " and the message.
    std::string greeting() {
        const std::string head = take(2);
        if (head.size() == 2 && head[0] == char(portwire::kReady) &&
            head[1] == char(portwire::kVersion)) {
            const std::string line = take(1);
            return line == std::string(1, char(portwire::kLineOpen)) ? "ready" : "ready, no line";
        }
        if (!head.empty() && head[0] == char(portwire::kNoAccess)) {
            std::string message = head.substr(1);
            for (std::string more; !(more = take(1)).empty();) message += more;
            return "refused: " + message;
        }
        return "no greeting";
    }
    // Sends one request and gives its answer's byte, skipping the key events before it; -1 when
    // no answer came.
    int ask(char operation, std::uint16_t port = 0, std::uint8_t value = 0) {
        const char request[] = {operation, char(port & 0xFF), char(port >> 8), char(value)};
        if (fd_ < 0 || write(fd_, request, sizeof request) != sizeof request) return -1;
        for (;;) {
            const std::string tag = take(1);
            if (tag == std::string(1, char(portwire::kKey))) {
                if (take(portwire::kKeySize - 1).size() != portwire::kKeySize - 1) return -1;
                continue;
            }
            if (tag != std::string(1, char(portwire::kDone))) return -1;
            const std::string byte = take(1);
            return byte.size() == 1 ? std::uint8_t(byte[0]) : -1;
        }
    }
    // The requests of `steps`, separated by blanks ("b", "e", "r", "w:N"), and their answers:
    // "b:0 w:9 ...".
    std::string run(const std::string& steps) {
        std::string answers;
        std::size_t at = 0;
        while (at < steps.size()) {
            std::size_t end = steps.find(' ', at);
            if (end == std::string::npos) end = steps.size();
            const std::string step = steps.substr(at, end - at);
            at = end + 1;
            int answer = -1;
            if (step == "b" || step == "e")
                answer = ask(step[0]);
            else if (step == "r")
                answer = ask('r', portwire::kStatusPort);
            else if (step.starts_with("w:"))
                answer = ask('w', portwire::kDataPort, std::uint8_t(std::stoi(step.substr(2))));
            answers +=
                (answers.empty() ? "" : " ") + step.substr(0, 1) + ":" + std::to_string(answer);
        }
        return answers;
    }
    // Closes the caller's end, as a caller that ends does.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    pid_t service() const { return service_; }

private:
    // Up to `count` bytes, waiting at most 20 s for each.
    std::string take(std::size_t count) {
        std::string bytes;
        while (fd_ >= 0 && bytes.size() < count) {
            pollfd ready{fd_, POLLIN, 0};
            const int polled = poll(&ready, 1, 20000);
            if (polled < 0 && errno == EINTR) continue;
            if (polled <= 0) break;
            char buffer[4096];
            const ssize_t size = read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (size < 0 && errno == EINTR) continue;
            if (size <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(size));
        }
        return bytes;
    }

    int fd_ = -1;
    pid_t service_ = -1;
};

// Who the caller is: root, or an ordinary user.
enum class Caller { Root, User };

// Runs `work` in a child process that has first run `prepare` (false: it could not), and gives
// back the text it returned; nothing when the child did not end well.
inline std::optional<std::string> inChild(const std::function<bool()>& prepare,
                                          const std::function<std::string()>& work) {
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        ::close(channel[0]);
        if (!prepare()) _exit(99);
        const std::string text = work();
        const bool sent =
            write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(sent ? 0 : 98);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t size; child > 0 && (size = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(size));
    ::close(channel[0]);
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

// Writes `text` to the kernel's file `path`.
inline bool putKernelFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// Runs `work` in a child process whose user is `who`, whatever this test runs as: root becomes
// the overflow user (AsUser.h); an ordinary user becomes root of a user namespace of its own, in
// which the service that the child starts sees its peer as root. Nothing when the child could not
// become `who`.
inline std::optional<std::string> runAsCaller(Caller who,
                                              const std::function<std::string()>& work) {
    const bool root = geteuid() == 0;
    if (who == Caller::User && root) return runAs(Account{65534, 65534, {}}, work);
    if (who == Caller::Root && !root) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        return inChild(
            [&] {
                return unshare(CLONE_NEWUSER) == 0 &&
                       putKernelFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") &&
                       putKernelFile("/proc/self/setgroups", "deny") &&
                       putKernelFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n");
            },
            work);
    }
    return inChild([] { return true; }, work);
}

// A copy of the service's test build that every user may run, in a folder of its own.
class ServiceCopy {
public:
    explicit ServiceCopy(const QString& program) {
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther);
        path_ = dir_.filePath(QStringLiteral("pallix-port"));
        QFile::copy(program, path_);
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    std::string path() const { return QFile::encodeName(path_).toStdString(); }
    // A file in the folder that every user may read, with `text`.
    std::string file(const QString& name, const QByteArray& text) const {
        const QString path = dir_.filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(text);
        out.close();
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ReadOther);
        return QFile::encodeName(path).toStdString();
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

}  // namespace pallix::test
