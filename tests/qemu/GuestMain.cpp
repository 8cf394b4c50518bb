// pallix-qemu-guest: the guest's side of the real-kernel step. It runs as the last step of the
// guest's init, as root, with the port helper beside it, and runs the cases of Cases.h against
// the kernel's keyboard controller driver, the encoder on the host side answering on the
// keyboard line. It writes one result line, and exits 0 only when every case passed.
//
// Usage: pallix-qemu-guest PROGRAM_FOLDER
#include <fcntl.h>
#include <grp.h>
#include <linux/input.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Cases.h"
#include "MachineLock.h"
#include "platform/PortWire.h"

namespace {

using namespace pallix;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `fd` is readable or the deadline passes.
bool readable(int fd, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// ---- The keyboard line's input device, as a second reader beside whatever else reads it.

struct KeyEvent {
    unsigned short code;
    bool down;
    bool operator==(const KeyEvent&) const = default;
};

std::string describe(const std::vector<KeyEvent>& events) {
    std::string text;
    for (const KeyEvent& e : events)
        text += (text.empty() ? "" : " ") + std::to_string(e.code) + (e.down ? "v" : "^");
    return text.empty() ? "none" : text;
}

class Keyboard {
public:
    static constexpr const char* kPhys = portwire::kLinePhys;

    // Opens the input device whose phys is the keyboard controller's first port.
    bool open() {
        for (int n = 0; n < 32; ++n) {
            const std::string name = "event" + std::to_string(n);
            std::string phys = readFile("/sys/class/input/" + name + "/device/phys");
            while (!phys.empty() && phys.back() == '\n') phys.pop_back();
            if (phys != kPhys) continue;
            fd_ = ::open(("/dev/input/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            return fd_ >= 0;
        }
        return false;
    }

    // Key downs and ups that arrive until `enough` holds for them or the deadline passes
    // (autorepeats left out).
    std::vector<KeyEvent> collect(Clock::time_point deadline,
                                  const std::function<bool(const std::vector<KeyEvent>&)>& enough) {
        std::vector<KeyEvent> events;
        while (!enough(events) && readable(fd_, deadline)) take(events);
        return events;
    }

    int fd() const { return fd_; }

    // The key downs and ups that have arrived (autorepeats left out), without waiting.
    void take(std::vector<KeyEvent>& into) {
        input_event e[16];
        for (ssize_t size; (size = read(fd_, e, sizeof e)) > 0;)
            for (std::size_t i = 0; i < static_cast<std::size_t>(size) / sizeof e[0]; ++i)
                if (e[i].type == EV_KEY && e[i].value != 2)
                    into.push_back({e[i].code, e[i].value == 1});
    }

    // Everything that arrives within `period`.
    std::vector<KeyEvent> during(Millis period) {
        return collect(Clock::now() + period, [](const auto&) { return false; });
    }

    // Waits for one of `keys` to be typed (down and up); returns its code, or 0. `others` gets
    // every other key event that arrived meanwhile.
    unsigned short waitForKey(std::initializer_list<unsigned short> keys, Millis limit,
                              std::vector<KeyEvent>* others = nullptr) {
        unsigned short typed = 0;
        const auto events = collect(Clock::now() + limit, [&](const std::vector<KeyEvent>& so) {
            if (so.empty() || so.back().down) return false;
            for (unsigned short k : keys)
                if (so.back().code == k) typed = k;
            return typed != 0;
        });
        if (others)
            for (const KeyEvent& e : events)
                if (e.code != typed) others->push_back(e);
        return typed;
    }

private:
    int fd_ = -1;
};

// Whether another reader holds the keyboard's input device exclusively, tried on `fd` by taking
// the device for a moment.
bool heldByAnother(int fd) {
    if (ioctl(fd, EVIOCGRAB, 1) == 0) {
        ioctl(fd, EVIOCGRAB, 0);
        return false;
    }
    return errno == EBUSY;
}

// Milliseconds from `since` until no other reader holds the device; nothing when one still does
// at the deadline.
std::optional<long> msUntilLetGo(Keyboard& keyboard, Clock::time_point since,
                                 Clock::time_point deadline) {
    while (heldByAnother(keyboard.fd())) {
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
    return std::chrono::duration_cast<Millis>(Clock::now() - since).count();
}

// The longest time that another reader held the keyboard's device at a stretch while it ran,
// looked at every few milliseconds on a descriptor of its own.
class HoldWatch {
public:
    HoldWatch() {
        if (!device_.open()) return;
        watcher_ = std::thread([this] {
            std::optional<Clock::time_point> since;
            while (!stop_) {
                const bool held = heldByAnother(device_.fd());
                const auto now = Clock::now();
                if (held && !since) since = now;
                if (!held && since) {
                    longest_ = std::max(longest_, std::chrono::duration_cast<Millis>(now - *since));
                    since.reset();
                }
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    ~HoldWatch() { longest(); }
    Millis longest() {
        stop_ = true;
        if (watcher_.joinable()) watcher_.join();
        return longest_;
    }

private:
    Keyboard device_;
    std::thread watcher_;
    std::atomic<bool> stop_ = false;
    Millis longest_{0};
};

// ---- A case's outcome.

class Case {
public:
    explicit Case(std::string_view name) : name_(name) {}
    void expect(bool ok, const std::string& what) {
        if (!ok) failures_.push_back(what);
    }
    template <typename T>
    void expectEqual(const T& seen, const T& wanted, const std::string& what) {
        if (seen != wanted) failures_.push_back(what + ": " + show(seen) + ", not " + show(wanted));
    }
    bool passed() const { return failures_.empty(); }
    const std::vector<std::string>& failures() const { return failures_; }
    const std::string& name() const { return name_; }

private:
    static std::string show(const std::string& s) { return "\"" + s + "\""; }
    static std::string show(int n) { return std::to_string(n); }
    std::string name_;
    std::vector<std::string> failures_;
};

// ---- Processes as a given user.

struct Identity {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
    const char* home = "/";
};

const Identity kRoot{0, 0, {}};
// An ordinary user given the helper's right, and one without it.
const Identity kPlayer{1000, 1000, {}, "/tmp/player"};
const Identity kStranger{1001, 1001, {}, "/tmp/stranger"};
// The group that the package lets run the helper, as the cases give it.
constexpr gid_t kHelperGroup = 1500;
// The player as a member of that group.
const Identity kMember{1000, 1000, {kHelperGroup}, "/tmp/player"};

// Makes this process `who`: its groups, then its group, then its user. False when one is refused.
bool become(const Identity& who) {
    return setgroups(who.groups.size(), who.groups.data()) == 0 &&
           setresgid(who.gid, who.gid, who.gid) == 0 && setresuid(who.uid, who.uid, who.uid) == 0;
}

class Process {
public:
    // Starts `argv` as `who` with pipes for its standard input, output and error.
    Process(const std::vector<std::string>& argv, const Identity& who) {
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            if (!become(who) || setenv("HOME", who.home, 1) != 0) _exit(126);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
        pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    }
    ~Process() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {in_, out_, err_, pidfd_})
            if (fd >= 0) close(fd);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0 && pidfd_ >= 0; }
    pid_t pid() const { return pid_; }

    // Reads exactly `size` bytes of its output, or fewer when it ends or the time runs out.
    std::string read(std::size_t size, Millis limit) {
        const auto deadline = Clock::now() + limit;
        std::string bytes;
        while (bytes.size() < size && readable(out_, deadline)) {
            char buffer[512];
            const ssize_t got = ::read(out_, buffer, std::min(sizeof buffer, size - bytes.size()));
            if (got <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }
    bool write(const std::string& bytes) {
        return ::write(in_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    void closeInput() {
        close(in_);
        in_ = -1;
    }
    // Waits for it to end within `limit`, gathering what it writes on its output and standard
    // error meanwhile, and the key events of `keyboard` (when given) into `seen`. Its exit code;
    // nothing when it did not end in time (it is then killed).
    std::optional<int> finish(Millis limit, Keyboard* keyboard = nullptr,
                              std::vector<KeyEvent>* seen = nullptr) {
        const auto deadline = Clock::now() + limit;
        for (bool ended = false; !ended;) {
            pollfd fds[] = {{pidfd_, POLLIN, 0},
                            {out_, POLLIN, 0},
                            {err_, POLLIN, 0},
                            {keyboard ? keyboard->fd() : -1, POLLIN, 0}};
            const int ready = poll(fds, 4, remainingMs(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return std::nullopt;
            ended = fds[0].revents != 0;
            if (fds[1].revents != 0) drain(out_, output_);
            if (fds[2].revents != 0) drain(err_, error_);
            if (fds[3].revents != 0) keyboard->take(*seen);
        }
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return std::nullopt;
        exited_ = true;
        // What it wrote last; a child of it may hold the pipes a moment longer.
        for (const auto last = Clock::now() + 2s; out_ >= 0 && readable(out_, last);)
            drain(out_, output_);
        for (const auto last = Clock::now() + 2s; err_ >= 0 && readable(err_, last);)
            drain(err_, error_);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // What it wrote on its output after read(), and on standard error, up to its end.
    const std::string& output() const { return output_; }
    const std::string& error() const { return error_; }

private:
    // Appends what the pipe `fd` holds to `into`; closes it at its end.
    static void drain(int& fd, std::string& into) {
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            return;
        }
        close(fd);
        fd = -1;
    }
    std::string output_, error_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1, pidfd_ = -1;
    bool exited_ = false;
};

// The fields of /proc/PID/status, values with their blanks made single spaces.
std::map<std::string, std::string> processStatus(pid_t pid) {
    std::map<std::string, std::string> fields;
    std::istringstream text(readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(text, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream words(line.substr(colon + 1));
        std::string value;
        for (std::string word; words >> word;) value += (value.empty() ? "" : " ") + word;
        fields[line.substr(0, colon)] = value;
    }
    return fields;
}

// ---- The port helper, spoken to as the uploader does.

const std::string kReady{static_cast<char>(portwire::kReady),
                         static_cast<char>(portwire::kVersion)};

std::string request(std::uint8_t operation, std::uint16_t port, std::uint8_t value) {
    return {static_cast<char>(operation), static_cast<char>(port & 0xFF),
            static_cast<char>(port >> 8), static_cast<char>(value)};
}

// The answer to the request sent last: the byte after kDone. Key events that come before it are
// added to `keys` (kKeySize bytes each). Nothing when no answer comes in time.
std::optional<std::uint8_t> answerOf(Process& helper, std::string& keys) {
    for (;;) {
        const std::string head = helper.read(1, 10s);
        if (head.size() != 1) return std::nullopt;
        const std::string rest =
            helper.read(head[0] == static_cast<char>(portwire::kKey) ? portwire::kKeySize - 1
                                                                     : portwire::kAnswerSize - 1,
                        10s);
        if (head[0] == static_cast<char>(portwire::kKey) && rest.size() == portwire::kKeySize - 1) {
            keys += head + rest;
            continue;
        }
        if (head[0] != static_cast<char>(portwire::kDone) || rest.size() != 1) return std::nullopt;
        return static_cast<std::uint8_t>(rest[0]);
    }
}

std::optional<std::uint8_t> ask(Process& helper, std::uint8_t operation, std::string& keys,
                                std::uint16_t port = 0, std::uint8_t value = 0) {
    if (!helper.write(request(operation, port, value))) return std::nullopt;
    return answerOf(helper, keys);
}

// One message byte through a serving helper, as the NT path sends it: 0xF3, then the byte, each
// followed by a wait for the status port's bit 0 to clear. False when the helper failed to answer
// or did not write. The key events passed on meanwhile are added to `keys`.
bool sendMessage(Process& helper, std::uint8_t value, std::string& keys) {
    for (const std::uint8_t byte : {std::uint8_t{0xF3}, value}) {
        if (ask(helper, portwire::kWriteData, keys, 0x60, byte) != portwire::kHeld) return false;
        for (int polls = 0;; ++polls) {
            const std::optional<std::uint8_t> status =
                polls == 100000 ? std::nullopt : ask(helper, portwire::kReadStatus, keys, 0x64);
            if (!status) return false;
            if ((*status & 1) == 0) break;
        }
    }
    return true;
}

// One message byte in an exchange of its own, as the uploader sends it.
bool sendInExchange(Process& helper, std::uint8_t value) {
    std::string keys;
    return ask(helper, portwire::kBeginExchange, keys) == portwire::kHeld &&
           sendMessage(helper, value, keys) &&
           ask(helper, portwire::kEndExchange, keys) == portwire::kHeld;
}

// Checks the status of a helper that has greeted: no right left, no way to gain one, running as
// `user`.
void expectNoRightLeft(Case& c, const std::string& who, pid_t pid, const std::string& user) {
    const auto status = processStatus(pid);
    const std::string ids = user + " " + user + " " + user + " " + user;
    c.expectEqual(status.count("Uid") ? status.at("Uid") : "", ids, who + ": Uid");
    c.expectEqual(status.count("Gid") ? status.at("Gid") : "", ids, who + ": Gid");
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
        c.expectEqual(status.count(set) ? status.at(set) : "", std::string("0000000000000000"),
                      who + ": " + set);
    c.expectEqual(status.count("NoNewPrivs") ? status.at("NoNewPrivs") : "", std::string("1"),
                  who + ": NoNewPrivs");
}

// Starts the helper as `who`; it must greet as ready, keep no right, carry `marker` to the
// keyboard line and end with 0 when its input closes.
void expectServingHelper(Case& c, const std::string& who, const std::string& helper,
                         const Identity& identity, const std::string& user, std::uint8_t marker) {
    Process process({helper}, identity);
    if (!process.started()) return c.expect(false, who + ": the helper did not start");
    const std::string greeting = process.read(2, 20s);
    if (greeting != kReady) {
        process.finish(5s);
        return c.expect(
            false, who + ": no ready greeting: " + greeting + process.output() + process.error());
    }
    // The keyboard line's input device, opened with the same right.
    const std::string line = process.read(1, 10s);
    if (line != std::string(1, static_cast<char>(portwire::kLineOpen))) {
        const std::string length = process.read(2, 10s);
        const std::size_t size =
            length.size() == 2
                ? static_cast<std::uint8_t>(length[0]) + 256u * static_cast<std::uint8_t>(length[1])
                : 0;
        c.expect(false, who + ": the keyboard line is not open: " + line + process.read(size, 10s));
    }
    expectNoRightLeft(c, who, process.pid(), user);
    c.expect(sendInExchange(process, marker), who + ": a message byte through the helper failed");
    process.closeInput();
    c.expectEqual(process.finish(10s).value_or(-1), 0, who + ": exit code");
    c.expectEqual(process.error(), std::string(), who + ": standard error");
}

// Starts the helper as `who`; it must refuse with a message holding every text of `says` and
// none of `never` on its output, for the uploader to show (not on its standard error, which the
// uploader shares), and end with 1.
void expectRefusal(Case& c, const std::string& who, const std::string& helper,
                   const Identity& identity, const std::vector<std::string>& says,
                   const std::vector<std::string>& never) {
    Process process({helper}, identity);
    if (!process.started()) return c.expect(false, who + ": the helper did not start");
    c.expectEqual(process.finish(20s).value_or(-1), 1, who + ": exit code");
    const std::string& output = process.output();
    const std::string& error = process.error();
    if (output.empty() || output[0] != static_cast<char>(portwire::kNoAccess))
        return c.expect(false, who + ": no refusal greeting: " + output + error);
    const std::string message = output.substr(1);
    std::string wrong;
    for (const std::string& text : says)
        if (message.find(text) == std::string::npos) wrong += " lacks \"" + text + "\";";
    for (const std::string& text : never)
        if (message.find(text) != std::string::npos) wrong += " holds \"" + text + "\";";
    c.expect(wrong.empty(), who + ": the message" + wrong + " it reads: " + message);
    c.expectEqual(error, std::string(), who + ": standard error (the uploader shows the message)");
}

bool writeFile(const std::string& path, const std::string& bytes, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && written && chmod(path.c_str(), mode) == 0;
}

bool copyFile(const std::string& from, const std::string& to, mode_t mode) {
    const std::string bytes = readFile(from);
    return !bytes.empty() && writeFile(to, bytes, mode);
}

// ---- The cases.

struct Guest {
    std::string folder;  // the helper and the uploader with its config/
    Keyboard& keyboard;
    std::string helper() const { return folder + "/pallix-port"; }
    // The folder that the cabinet's user runs the uploader from.
    std::string cabinet() const { return "/rights/pallix"; }
    // The right that the package gives the helper, in setcap's words ("cap_sys_rawio+ep"), as
    // the step read it from the package's postinst.
    std::string packageRight() const { return word("package-right"); }
    // The mode that lets only root and the helper's group run it, as the postinst sets it, in
    // octal ("0750").
    std::string packageMode() const { return word("package-mode"); }
    std::string word(const std::string& file) const {
        std::string text = readFile(folder + "/" + file);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }
};

// Gives the file `path` the capabilities `right` with Debian's setcap, as the package does.
std::string giveRight(const std::string& right, const std::string& path) {
    if (right.empty()) return "the step found no right in the package's postinst";
    Process setcap({"/usr/sbin/setcap", right, path}, kRoot);
    const std::optional<int> code = setcap.finish(20s);
    return code == 0 ? std::string() : "setcap " + right + " failed: " + setcap.error();
}

// Copies the helper to `path` as the package installs it: its owner (root and the helper's group)
// and the package's mode first, since a change of owner drops the file's right, then the right.
// Empty on success, else what failed.
std::string installHelper(const Guest& g, const std::string& path) {
    const std::string mode = g.packageMode();
    if (mode.empty()) return "the step found no mode in the package's postinst";
    if (!copyFile(g.helper(), path, 0755) || chown(path.c_str(), 0, kHelperGroup) != 0 ||
        chmod(path.c_str(), static_cast<mode_t>(std::stoul(mode, nullptr, 8))) != 0)
        return "cannot install the helper as " + path + ": " + std::strerror(errno);
    return giveRight(g.packageRight(), path);
}

// Started by root, by a user holding the right and by one without it.
void helperRights(Case& c, Guest& g) {
    expectServingHelper(c, "started by root", g.helper(), kRoot, "65534", 0x01);

    const std::string granted = "/rights/pallix-port";
    if (mkdir("/rights", 0755) != 0 && errno != EEXIST)
        return c.expect(false, "cannot make /rights: " + std::string(std::strerror(errno)));
    if (!copyFile(g.helper(), granted, 0755))
        return c.expect(false, "cannot copy the helper: " + std::string(std::strerror(errno)));
    if (const std::string problem = giveRight(g.packageRight(), granted); !problem.empty())
        return c.expect(false, problem);
    expectServingHelper(c, "a user with the right", granted, kPlayer, "1000", 0x02);

    expectRefusal(
        c, "a user without the right", g.helper(), kStranger,
        {"(Operation not permitted)", "sudo setcap " + g.packageRight() + " '" + g.helper() + "'"},
        {});
}

// Runs `work` in a child process as `who`; its exit code (127 when it could not become `who`).
int runAs(const Identity& who, const std::function<int()>& work) {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(become(who) ? work() : 127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A process of `who` that takes the abstract socket name `name` as a helper without the lock file
// would, and holds it until it is killed: a squatter on that name.
struct NameSquatter {
    NameSquatter(const Identity& who, const std::string& name) {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            if (!become(who)) _exit(127);
            const porthelper::MachineLock lock(porthelper::openLockFile(""), name, 0ms);
            const char bound = lock.held() ? '1' : '0';
            if (write(ready[1], &bound, 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char bound = '0';
        held = pid > 0 && read(ready[0], &bound, 1) == 1 && bound == '1';
        close(ready[0]);
    }
    ~NameSquatter() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;
    bool held = false;
};

// Only root and the helper's group may run it; the machine's lock file, which root alone may
// open, keeps a second helper away, whatever holds the abstract name.
void groupAndLock(Case& c, Guest& g) {
    const std::string groupOnly = "/rights/pallix-port-group";
    if (const std::string problem = installHelper(g, groupOnly); !problem.empty())
        return c.expect(false, problem);
    const Identity& member = kMember;

    Process outsider({groupOnly}, kStranger);
    c.expectEqual(outsider.finish(20s).value_or(-1), 127,
                  "a user outside the group runs the helper (127: it cannot)");
    expectServingHelper(c, "a member of the group", groupOnly, member, "1000", 0x03);

    // As the package's tmpfiles.d entry makes it at boot.
    const std::string lockFile = portwire::kLockFile;
    mkdir("/run", 0755);
    const int made = open(lockFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0) return c.expect(false, "cannot make " + lockFile + ": " + std::strerror(errno));
    close(made);
    c.expectEqual(runAs(kStranger,
                        [&] {
                            const int fd = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
                            return fd < 0 && errno == EACCES ? 0 : 1;
                        }),
                  0, "another user cannot open the lock file");
    const NameSquatter squatter(kStranger, portwire::kLockName);
    c.expect(squatter.held, "another user could not take the abstract name");

    Process holder({groupOnly}, member);
    const std::string greeting = holder.read(3, 20s);
    c.expectEqual(greeting, kReady + static_cast<char>(portwire::kLineOpen),
                  "the member's helper greets though another user holds the name");
    expectRefusal(c, "a second helper, root's", g.helper(), kRoot,
                  {"The encoder is in use by another uploader (user player, port helper " +
                   std::to_string(holder.pid()) + ")"},
                  {});
    holder.closeInput();
    c.expectEqual(holder.finish(10s).value_or(-1), 0, "the holder's exit code");

    // A helper given the right of an older install, which cannot open the lock file.
    const std::string oldRight = "/rights/pallix-port-old-right";
    if (const std::string problem = installHelper(g, oldRight); !problem.empty())
        return c.expect(false, problem);
    if (const std::string problem = giveRight("cap_sys_rawio+ep", oldRight); !problem.empty())
        return c.expect(false, problem);
    expectRefusal(c, "a member's helper with cap_sys_rawio alone", oldRight, member,
                  {"(" + lockFile + ": Permission denied)",
                   "\n    sudo setcap " + g.packageRight() + " '" + oldRight + "'\n"},
                  {"install the uploader again"});
    expectServingHelper(c, "root's helper once the holder ended", g.helper(), kRoot, "65534", 0x04);
}

// Writes logind's state of seat0 as logind keeps it under /run/systemd, here where no logind
// runs: the session c1 of `user` is active on the seat; with no user, no session is. Empty on
// success, else what failed.
std::string writeSeatState(const std::optional<Identity>& user) {
    const std::string header = "# This is private data. Do not parse.\n";
    std::string seat = header + "IS_SEAT0=1\nCAN_MULTI_SESSION=1\nCAN_TTY=1\nCAN_GRAPHICAL=1\n";
    std::string session;
    if (user) {
        const std::string uid = std::to_string(user->uid);
        seat += "ACTIVE=c1\nACTIVE_UID=" + uid + "\nSESSIONS=c1\nUIDS=" + uid + "\n";
        session = header + "UID=" + uid +
                  "\nACTIVE=1\nIS_DISPLAY=1\nSTATE=active\nREMOTE=0\nTYPE=tty\nCLASS=user\n"
                  "SEAT=seat0\nVTNR=1\n";
    }
    for (const char* folder :
         {"/run", "/run/systemd", "/run/systemd/seats", "/run/systemd/sessions"})
        if (mkdir(folder, 0755) != 0 && errno != EEXIST)
            return std::string("cannot make ") + folder + ": " + std::strerror(errno);
    for (const auto& [path, text] : {std::pair{"/run/systemd/seats/seat0", seat},
                                     std::pair{"/run/systemd/sessions/c1", session}}) {
        unlink(path);
        if (!text.empty() && !writeFile(path, text, 0644))
            return std::string("cannot write ") + path + ": " + std::strerror(errno);
    }
    return {};
}

// Besides root, only the user at the machine is served, as logind's library reads its state of
// seat0: a member is refused while another user's session is active there, and served while
// nobody's is and while the member's own is.
void seatRule(Case& c, Guest& g) {
    const std::string helper = "/rights/pallix-port-seat";
    if (const std::string problem = installHelper(g, helper); !problem.empty())
        return c.expect(false, problem);
    struct Step {
        const char* who;
        std::optional<Identity> atTheMachine;
        std::uint8_t marker;  // carried by a served helper; 0: refused
    };
    for (const Step& step : {Step{"a member while another user is at the machine", kStranger, 0},
                             Step{"a member while nobody is at the machine", std::nullopt, 0x05},
                             Step{"the member at the machine", kPlayer, 0x06}}) {
        if (const std::string problem = writeSeatState(step.atTheMachine); !problem.empty())
            return c.expect(false, problem);
        if (step.marker == 0)
            expectRefusal(c, step.who, helper, kMember,
                          {"stranger (user 1001) is logged in at this machine, and the uploader "
                           "runs as player (user 1000)",
                           "Upload from the session of the user at the machine"},
                          {});
        else
            expectServingHelper(c, step.who, helper, kMember, "1000", step.marker);
    }
    // The later cases run as where logind does not run.
    for (const char* path : {"/run/systemd/seats/seat0", "/run/systemd/sessions/c1",
                             "/run/systemd/seats", "/run/systemd/sessions", "/run/systemd"})
        if (remove(path) != 0 && errno != ENOENT)
            c.expect(false, std::string("cannot remove ") + path + ": " + std::strerror(errno));
}

// Has the encoder type `keys` (names of kTypable) on the line; each must arrive on the keyboard's
// input device, down and up, in order.
void expectTyped(Case& c, Guest& g, const std::vector<std::string_view>& keys) {
    std::string names;
    std::vector<KeyEvent> wanted;
    for (const std::string_view name : keys) {
        names += (names.empty() ? "" : " ") + std::string(name);
        for (const qemu::Key& key : qemu::kTypable)
            if (key.qcode == name)
                wanted.insert(wanted.end(), {{key.code, true}, {key.code, false}});
    }
    say("@type " + names);
    const auto seen = g.keyboard.collect(
        Clock::now() + 30s, [&](const auto& so) { return so.size() >= wanted.size(); });
    c.expect(seen == wanted, "typed " + names + ", read " + describe(seen));
}

// ---- The uploader as a cabinet runs it at boot: --upload, no display, as a member of the
// helper's group.

// The folder that the player runs the uploader from: the uploader, the helper as the package
// installs it and the shipped codesets, in the portable layout, the folder and its config/ the
// player's to write. Made at the first call; empty on success, else what failed.
std::string installForPlayer(Guest& g) {
    const std::string folder = g.cabinet();
    if (access((folder + "/pallix-uploader").c_str(), X_OK) == 0) return {};
    const std::string from = g.folder + "/config/", to = folder + "/config/";
    if (mkdir(folder.c_str(), 0755) != 0 || mkdir(to.c_str(), 0755) != 0 ||
        !copyFile(g.folder + "/pallix-uploader", folder + "/pallix-uploader", 0755))
        return "cannot copy the program to " + folder + ": " + std::strerror(errno);
    if (const std::string problem = installHelper(g, folder + "/pallix-port"); !problem.empty())
        return problem;
    for (char letter = 'A'; letter <= 'O'; ++letter) {
        const std::string name = std::string(1, letter) + ".pxz";
        if (!copyFile(from + name, to + name, 0644) ||
            chown((to + name).c_str(), kPlayer.uid, kPlayer.gid) != 0)
            return "cannot copy the codeset " + name + ": " + std::strerror(errno);
    }
    if (chown(folder.c_str(), kPlayer.uid, kPlayer.gid) != 0 ||
        chown(to.c_str(), kPlayer.uid, kPlayer.gid) != 0)
        return "cannot give " + folder + " to the player: " + std::strerror(errno);
    return {};
}

struct UploadRun {
    std::optional<int> code;     // nothing when it did not end in time
    std::string error;           // its standard error
    std::vector<KeyEvent> keys;  // what a second reader of the keyboard saw meanwhile
};

// `pallix-uploader --upload LETTER` as the player; its wall time goes to the console.
UploadRun upload(Case& c, Guest& g, const std::string& letter) {
    if (const std::string problem = installForPlayer(g); !problem.empty()) {
        c.expect(false, problem);
        return {};
    }
    const auto start = Clock::now();
    Process uploader({g.cabinet() + "/pallix-uploader", "--upload", letter}, kMember);
    UploadRun run;
    run.code = uploader.finish(120s, &g.keyboard, &run.keys);
    const auto tenths = std::chrono::duration_cast<Millis>(Clock::now() - start).count() / 100;
    say("@note --upload " + letter + " ended with " +
        (run.code ? std::to_string(*run.code) : std::string("no exit")) + " after " +
        std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s");
    run.error = uploader.error();
    return run;
}

// Codeset A goes into the encoder through the line; the uploader confirms it with exit code 0 and
// one line that names the codeset, and keeps it as default.pxz. The encoder's side checks the
// bytes and its memory.
void uploadCase(Case& c, Guest& g) {
    HoldWatch watch;
    const UploadRun run = upload(c, g, "A");
    say("@note the helper held the keyboard at most " + std::to_string(watch.longest().count()) +
        " ms at a stretch (bounds: " + std::to_string(portwire::kIdleBoundMs) +
        " ms without a byte written, " + std::to_string(portwire::kExchangeCapMs) + " ms in all)");
    c.expectEqual(run.code.value_or(-1), 0, "exit code of --upload A (" + run.error + ")");
    c.expectEqual(run.error,
                  std::string("pallix-uploader: Codeset A (ARCADE EMULATOR) uploaded: the encoder "
                              "now holds it.\n"),
                  "standard error of --upload A");
    c.expect(readFile(g.cabinet() + "/config/default.pxz") == readFile(g.folder + "/config/A.pxz"),
             "default.pxz is not codeset A");
}

// A second reader of the keyboard's input device sees none of the device's replies during an
// upload, and sees the keys typed after it.
void nothingLeaks(Case& c, Guest& g) {
    const UploadRun run = upload(c, g, "B");
    c.expectEqual(run.code.value_or(-1), 0, "exit code of --upload B (" + run.error + ")");
    c.expect(run.keys.empty(), "a second reader saw " + describe(run.keys) + " during the upload");
    expectTyped(c, g, {"q", "w", "e"});
}

// A lost "1" (the encoder's side drops one acknowledgement) repeats the pass, which succeeds.
void lostAck(Case& c, Guest& g) {
    const UploadRun run = upload(c, g, "C");
    c.expectEqual(run.code.value_or(-1), 0, "exit code of --upload C (" + run.error + ")");
}

// A device that never answers: --upload fails with its reason, within its bounded time.
void silentDevice(Case& c, Guest& g) {
    const UploadRun run = upload(c, g, "A");
    c.expect(run.code.has_value(), "--upload did not end within its bound");
    c.expectEqual(run.code.value_or(-1), 1, "exit code of --upload A");
    c.expect(run.error.find("The Pallix did not answer on the keyboard line") != std::string::npos,
             "--upload gave no reason: " + run.error);
}

// The helper as the package installs it, started by the player as a member of its group; null
// (with the reason in `c`) unless it greets with the line open.
std::unique_ptr<Process> memberHelper(Case& c, Guest& g) {
    if (const std::string problem = installForPlayer(g); !problem.empty()) {
        c.expect(false, problem);
        return nullptr;
    }
    auto helper =
        std::make_unique<Process>(std::vector<std::string>{g.cabinet() + "/pallix-port"}, kMember);
    const std::string greeting = helper->read(3, 20s);
    if (greeting != kReady + static_cast<char>(portwire::kLineOpen)) {
        c.expect(false, "the member's helper did not greet with the line open: " + greeting);
        return nullptr;
    }
    return helper;
}

// The next key events of the keyboard, until `count` have arrived or 30 s have passed.
std::vector<KeyEvent> nextKeys(Guest& g, std::size_t count) {
    return g.keyboard.collect(Clock::now() + 30s,
                              [count](const auto& so) { return so.size() >= count; });
}

// The bound within which a helper gives the keyboard back after its caller stopped: its bound
// without a byte written and the wait for the keys still down; 1 s more for the emulation.
constexpr Millis kLetGoBound{portwire::kIdleBoundMs + portwire::kEndBoundMs + 1000};

// Once `who` stopped at `since`, the helper lets go of the keyboard within kLetGoBound (the time
// is noted on the console), a second reader has seen nothing meanwhile, and `key` typed then
// reaches it.
void expectKeyboardBack(Case& c, Guest& g, const std::string& who, Clock::time_point since,
                        std::string_view key) {
    const std::optional<long> back = msUntilLetGo(g.keyboard, since, since + 30s);
    say("@note " + who + " lost the keyboard after " +
        (back ? std::to_string(*back) + " ms" : std::string("more than 30 s")));
    c.expect(back && Millis(*back) <= kLetGoBound,
             who + ": the keyboard was not back within the bound");
    std::vector<KeyEvent> meanwhile;
    g.keyboard.take(meanwhile);
    c.expect(meanwhile.empty(), "a second reader saw " + describe(meanwhile) + " under the grab");
    expectTyped(c, g, {key});
}

// A key held down when an exchange would begin refuses it: nothing reaches the caller and nothing
// is written, and --upload exits 1 saying why.
void heldKey(Case& c, Guest& g) {
    say("@down q");
    const std::vector<KeyEvent> down = nextKeys(g, 1);
    c.expect(down == std::vector<KeyEvent>{{16, true}}, "holding q down, read " + describe(down));
    if (std::unique_ptr<Process> helper = memberHelper(c, g)) {
        std::string keys;
        c.expect(ask(*helper, portwire::kBeginExchange, keys) == portwire::kKeyHeldDown,
                 "the exchange was not refused for the held key");
        c.expect(ask(*helper, portwire::kWriteData, keys, 0x60, 0xF3) == portwire::kNoExchange,
                 "a write after the refusal was not refused");
        c.expect(keys.empty(), "the caller got key events");
        helper->closeInput();
        c.expectEqual(helper->finish(10s).value_or(-1), 0, "the helper's exit code");
    }
    const UploadRun run = upload(c, g, "A");
    c.expectEqual(run.code.value_or(-1), 1, "exit code of --upload A with a key held");
    c.expect(run.error.find("a key is held down on the keyboard or the panel") != std::string::npos,
             "--upload gave another reason: " + run.error);
    say("@up q");
    const std::vector<KeyEvent> up = nextKeys(g, 1);
    c.expect(up == std::vector<KeyEvent>{{16, false}}, "letting q go, read " + describe(up));
}

// A caller that begins an exchange and then sends nothing: a key typed meanwhile reaches nobody,
// the keyboard is back within the bound, typed keys reach the second reader again, and the caller
// learns at its next request that its exchange has ended.
void stoppedCaller(Case& c, Guest& g) {
    std::unique_ptr<Process> helper = memberHelper(c, g);
    if (!helper) return;
    std::string keys;
    const auto begun = Clock::now();
    c.expect(ask(*helper, portwire::kBeginExchange, keys) == portwire::kHeld,
             "the exchange did not hold the line");
    say("@type k");
    expectKeyboardBack(c, g, "a caller that stopped", begun, "b");
    c.expect(ask(*helper, portwire::kWriteData, keys, 0x60, 0xF3) == portwire::kEndedIdle,
             "a write after the bound was not refused as ended");
    c.expect(keys.empty(), "the caller got key events");
    helper->closeInput();
    c.expectEqual(helper->finish(10s).value_or(-1), 0, "the helper's exit code");
}

// Keys typed at the console in the middle of an upload's pass (the encoder types them at its
// tenth upload byte) reach neither the desktop nor the uploader: the pass is not repeated.
void consoleDuringPass(Case& c, Guest& g) {
    const UploadRun run = upload(c, g, "D");
    c.expectEqual(run.code.value_or(-1), 0, "exit code of --upload D (" + run.error + ")");
    c.expect(run.keys.empty(), "a second reader saw " + describe(run.keys) + " during the upload");
}

// The count of the keyboard controller's interrupts so far (IRQ 1 in /proc/interrupts).
long keyboardInterrupts() {
    std::istringstream lines(readFile("/proc/interrupts"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string irq;
        long count = 0;
        if (words >> irq >> count && irq == "1:") return count;
    }
    return 0;
}

// --upload stopped (SIGSTOP) in the middle of its pass: the keyboard comes back within the bound
// and typed keys reach the second reader; let go on (SIGCONT), the upload fails with the reason.
void stoppedUpload(Case& c, Guest& g) {
    if (const std::string problem = installForPlayer(g); !problem.empty())
        return c.expect(false, problem);
    const long before = keyboardInterrupts();
    Process uploader({g.cabinet() + "/pallix-uploader", "--upload", "E"}, kMember);
    // Each byte written and each key event raises one: the start's check and the handshake take
    // about 30, each upload byte 4.
    const auto deadline = Clock::now() + 60s;
    while (keyboardInterrupts() - before < 120 && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    kill(uploader.pid(), SIGSTOP);
    const auto stopped = Clock::now();
    expectKeyboardBack(c, g, "a stopped --upload", stopped, "w");
    kill(uploader.pid(), SIGCONT);
    std::vector<KeyEvent> seen;
    const std::optional<int> code = uploader.finish(120s, &g.keyboard, &seen);
    c.expectEqual(code.value_or(-1), 1, "exit code of the stopped --upload E");
    c.expect(uploader.error().find("gave the keyboard back: the uploader wrote nothing to the "
                                   "encoder for 3 s") != std::string::npos,
             "the stopped --upload gave another reason: " + uploader.error());
    c.expect(seen.empty(), "a second reader saw " + describe(seen) + " after SIGCONT");
}

// After the exchanges, keys typed on the line arrive as before, in order.
void keyboardAfterwards(Case& c, Guest& g) {
    expectTyped(c, g, {"k", "b", "d"});
}

// Whether a record of the kernel's log holds `text`.
bool kernelLogHolds(const std::string& text) {
    const int fd = open("/dev/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool found = false;
    char record[8192];
    for (;;) {
        const ssize_t size = read(fd, record, sizeof record);
        if (size < 0 && errno == EPIPE) continue;  // records lost to the ring's wrap
        if (size <= 0) break;
        found = found ||
                std::string(record, static_cast<std::size_t>(size)).find(text) != std::string::npos;
    }
    close(fd);
    return found;
}

// Under the kernel's lockdown even root is refused the ports, and is told that the lockdown, which
// no right changes, is why.
void lockdown(Case& c, Guest& g) {
    const std::string file = "/sys/kernel/security/lockdown";
    const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    const bool set = fd >= 0 && write(fd, "integrity", 9) == 9;
    if (fd >= 0) close(fd);
    if (!set)
        return c.expect(false, "cannot turn on the lockdown: " + std::string(std::strerror(errno)));
    c.expect(readFile(file).find("[integrity]") != std::string::npos,
             "the lockdown file reads " + readFile(file));
    expectRefusal(c, "root under lockdown", g.helper(), kRoot,
                  {"the kernel's lockdown (mode integrity) forbids raw access to I/O ports",
                   "(Operation not permitted)", "no right that setcap gives can change it"},
                  {"sudo setcap"});
    // The cabinet's upload ends at once, with that reason.
    const UploadRun run = upload(c, g, "A");
    c.expectEqual(run.code.value_or(-1), 1, "exit code of --upload A under lockdown");
    c.expect(run.error.find("pallix-uploader: The uploader cannot reach the keyboard controller: "
                            "the kernel's lockdown (mode integrity) forbids raw access to I/O "
                            "ports") != std::string::npos &&
                 run.error.find("no right that setcap gives can change it") != std::string::npos,
             "--upload under lockdown gave another reason: " + run.error);
    c.expect(kernelLogHolds("Lockdown: pallix-port: raw io port access is restricted"),
             "the kernel did not log the lockdown's refusal");
}

const std::map<std::string_view, void (*)(Case&, Guest&)> kGuestCases{
    {"helper-rights", helperRights},
    {"group-and-lock", groupAndLock},
    {"seat-rule", seatRule},
    {"upload", uploadCase},
    {"nothing-leaks", nothingLeaks},
    {"lost-ack", lostAck},
    {"silent-device", silentDevice},
    {"held-key", heldKey},
    {"stopped-caller", stoppedCaller},
    {"console-during-pass", consoleDuringPass},
    {"stopped-upload", stoppedUpload},
    {"keyboard-afterwards", keyboardAfterwards},
    {"lockdown", lockdown},
};

// Announces the case, waits for the encoder's go, runs it, and takes the encoder's verdict.
bool runCase(std::string_view name, Guest& g) {
    Case c(name);
    g.keyboard.during(0ms);  // whatever was typed before is no part of the case
    say("@case " + std::string(name));
    std::vector<KeyEvent> early;
    if (g.keyboard.waitForKey({qemu::kGo.code}, 60s, &early) == 0) {
        c.expect(false, "the encoder never said go");
    } else {
        c.expect(early.empty(), "keys before the go: " + describe(early));
        const auto run = kGuestCases.find(name);
        if (run == kGuestCases.end())
            c.expect(false, "no such case in the guest");
        else
            run->second(c, g);
    }
    g.keyboard.during(0ms);
    say("@end " + std::string(name));
    const unsigned short verdict =
        g.keyboard.waitForKey({qemu::kPassed.code, qemu::kFailed.code}, 60s);
    if (verdict == 0) c.expect(false, "the encoder gave no verdict");
    if (verdict == qemu::kFailed.code) c.expect(false, "the encoder found it wrong");
    if (c.passed()) {
        say("ok " + c.name());
    } else {
        for (const std::string& f : c.failures()) say("FAIL " + c.name() + ": " + f);
    }
    return c.passed();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        say("usage: pallix-qemu-guest PROGRAM_FOLDER");
        return 2;
    }
    Keyboard keyboard;
    int passed = 0, failed = 0;
    if (!keyboard.open()) {
        say(std::string("FAIL: no input device with phys ") + Keyboard::kPhys);
        failed = static_cast<int>(pallix::qemu::kCases.size());
    } else {
        for (const Identity* user : {&kPlayer, &kStranger})
            if (mkdir(user->home, 0700) != 0 || chown(user->home, user->uid, user->gid) != 0)
                say(std::string("@note cannot make the home folder ") + user->home);
        Guest guest{argv[1], keyboard};
        for (std::string_view name : pallix::qemu::kCases)
            (runCase(name, guest) ? passed : failed)++;
    }
    say(std::string(pallix::qemu::kResultPrefix) + std::to_string(passed) + " passed, " +
        std::to_string(failed) + " failed");
    return failed == 0 ? 0 : 1;
}
