// pallix-qemu-guest: the guest's side of the real-kernel step. It runs as the last step of the
// guest's init, as root, with the port service beside it, and runs the cases of Cases.h against
// the kernel's keyboard controller driver, the encoder on the host side answering on the
// keyboard line. It first listens on the service's socket as systemd's socket unit does, and
// starts the service for each connection as the service's unit does: under the service's own
// account, with the input devices' group and CAP_SYS_RAWIO alone. The guest has no polkit, so
// the service serves root only. It writes one result line, and exits 0 only when every case
// passed.
//
// Usage: pallix-qemu-guest PROGRAM_FOLDER
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/input.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/un.h>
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
#include "platform/porthelper/PortWire.h"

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

// Root with a home folder of its own, where the uploader's libraries keep their caches.
const Identity kRoot{0, 0, {}, "/tmp/root"};
// An ordinary user, whom the service refuses where polkit does not run.
const Identity kPlayer{1000, 1000, {}, "/tmp/player"};
const Identity kStranger{1001, 1001, {}, "/tmp/stranger"};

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

// ---- The port service: its socket as systemd's socket unit serves it, and a client of it that
// speaks as the uploader does.

// The service's system account and the input devices' group, as the guest's /etc/passwd and
// /etc/group name them (as the package's sysusers.d snippet and udev make them).
constexpr uid_t kServiceUser = 998;
constexpr gid_t kServiceGroup = 998;
constexpr gid_t kInputGroup = 101;
// Where the package's socket unit listens, and the lock file its tmpfiles.d snippet makes.
const std::string kSocket = "/run/pallix-port.socket";

// In the child for one connection: becomes the service's account with its input devices' group
// and CAP_SYS_RAWIO alone, kept across exec as an ambient capability, as the service's unit has
// systemd start it (User=, SupplementaryGroups=input, AmbientCapabilities=CAP_SYS_RAWIO,
// CapabilityBoundingSet=CAP_SYS_RAWIO, NoNewPrivileges=yes), and executes the service with the
// connection as its standard input and output. Returns only on failure.
void execService(const std::string& service, int connection) {
    if (dup2(connection, 0) != 0 || dup2(connection, 1) != 1) return;
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap)
        if (cap != CAP_SYS_RAWIO && prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return;
    const gid_t groups[] = {kInputGroup};
    if (prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0 || setgroups(1, groups) != 0 ||
        setresgid(kServiceGroup, kServiceGroup, kServiceGroup) != 0 ||
        setresuid(kServiceUser, kServiceUser, kServiceUser) != 0)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    data[0].effective = data[0].permitted = data[0].inheritable = 1U << CAP_SYS_RAWIO;
    if (syscall(SYS_capset, &header, data) != 0 ||
        prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_SYS_RAWIO, 0, 0) != 0 ||
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return;
    char* const argv[] = {const_cast<char*>(service.c_str()), nullptr};
    char* const environment[] = {nullptr};
    execve(argv[0], argv, environment);
}

// The service's socket, listened on by a process of root's own until it goes: each connection
// starts the service as execService() says (Accept=yes). Made before any thread starts.
class ServiceSocket {
public:
    explicit ServiceSocket(const std::string& service) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", kSocket.c_str());
        unlink(kSocket.c_str());
        if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            chmod(kSocket.c_str(), 0666) != 0 || listen(fd, 8) != 0) {
            problem_ = "cannot listen on " + kSocket + ": " + std::strerror(errno);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            signal(SIGCHLD, SIG_IGN);  // the service's instances are not waited for
            for (;;) {
                const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0) continue;
                if (fork() == 0) {
                    signal(SIGCHLD, SIG_DFL);
                    execService(service, connection);
                    _exit(127);
                }
                close(connection);
            }
        }
        close(fd);
    }
    ~ServiceSocket() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& problem() const { return problem_; }

private:
    pid_t pid_ = -1;
    std::string problem_;
};

// Makes the lock file as the package's tmpfiles.d snippet does, and gives the keyboard's input
// devices to the input group as udev does. Empty on success, else what failed.
std::string prepareAsTheSystemDoes() {
    const std::string lockFile = portwire::kLockFile;
    const int fd = open(lockFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || fchown(fd, kServiceUser, kServiceGroup) != 0)
        return "cannot make " + lockFile + ": " + std::strerror(errno);
    close(fd);
    for (int n = 0; n < 32; ++n) {
        const std::string device = "/dev/input/event" + std::to_string(n);
        if (access(device.c_str(), F_OK) != 0) continue;
        if (chown(device.c_str(), 0, kInputGroup) != 0 || chmod(device.c_str(), 0660) != 0)
            return "cannot give " + device + " to the input group: " + std::strerror(errno);
    }
    return {};
}

// A connection to the service, made by this process (root).
class Client {
public:
    Client() {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", kSocket.c_str());
        if (fd_ >= 0 &&
            connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Client() {
        if (fd_ >= 0) close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return fd_ >= 0; }
    // Reads exactly `size` bytes, or fewer when the service closes or the time runs out.
    std::string read(std::size_t size, Millis limit) {
        const auto deadline = Clock::now() + limit;
        std::string bytes;
        while (fd_ >= 0 && bytes.size() < size && readable(fd_, deadline)) {
            char buffer[512];
            const ssize_t got = ::read(fd_, buffer, std::min(sizeof buffer, size - bytes.size()));
            if (got <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }
    bool write(const std::string& bytes) {
        return fd_ >= 0 && send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                               static_cast<ssize_t>(bytes.size());
    }

private:
    int fd_ = -1;
};

const std::string kReady{static_cast<char>(portwire::kReady),
                         static_cast<char>(portwire::kVersion)};

std::string request(std::uint8_t operation, std::uint16_t port, std::uint8_t value) {
    return {static_cast<char>(operation), static_cast<char>(port & 0xFF),
            static_cast<char>(port >> 8), static_cast<char>(value)};
}

// The answer to the request sent last: the byte after kDone. Key events that come before it are
// added to `keys` (kKeySize bytes each). Nothing when no answer comes in time.
std::optional<std::uint8_t> answerOf(Client& service, std::string& keys) {
    for (;;) {
        const std::string head = service.read(1, 10s);
        if (head.size() != 1) return std::nullopt;
        const std::string rest =
            service.read(head[0] == static_cast<char>(portwire::kKey) ? portwire::kKeySize - 1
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

std::optional<std::uint8_t> ask(Client& service, std::uint8_t operation, std::string& keys,
                                std::uint16_t port = 0, std::uint8_t value = 0) {
    if (!service.write(request(operation, port, value))) return std::nullopt;
    return answerOf(service, keys);
}

// Root's connection to the service; null (with the reason in `c`) unless the service greets
// with the line open.
std::unique_ptr<Client> rootClient(Case& c) {
    auto client = std::make_unique<Client>();
    if (!client->connected()) {
        c.expect(false, "cannot connect to " + kSocket + ": " + std::strerror(errno));
        return nullptr;
    }
    const std::string greeting = client->read(3, 20s);
    if (greeting != kReady + static_cast<char>(portwire::kLineOpen)) {
        c.expect(false, "the service did not greet root with the line open: " + greeting +
                            client->read(portwire::kMessageBound, 2s));
        return nullptr;
    }
    return client;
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
    std::string folder;  // the service and the uploader with its config/
    Keyboard& keyboard;
    std::string service() const { return folder + "/pallix-port"; }
    // The folder that the cabinet runs the uploader from.
    std::string cabinet() const { return "/rights/pallix"; }
};

// The greeting that the service gives a connection made by `who`, read to its end (after a
// refusal the service closes the connection).
std::string greetingFor(const Identity& who) {
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        if (!become(who)) _exit(127);
        Client client;
        const std::string text = client.connected()
                                     ? client.read(portwire::kMessageBound + 8, 20s)
                                     : "no connection: " + std::string(std::strerror(errno));
        _exit(write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0
                                                                                               : 1);
    }
    close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t size; (size = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(size));
    close(channel[0]);
    waitpid(pid, nullptr, 0);
    return text;
}

// The service refuses a connection by `who` with a message holding every text of `says` and none
// of `never`, for the uploader to show.
void expectRefusal(Case& c, const std::string& who, const Identity& identity,
                   const std::vector<std::string>& says, const std::vector<std::string>& never) {
    const std::string greeting = greetingFor(identity);
    if (greeting.empty() || greeting[0] != static_cast<char>(portwire::kNoAccess))
        return c.expect(false, who + ": no refusal greeting: " + greeting);
    const std::string message = greeting.substr(1);
    std::string wrong;
    for (const std::string& text : says)
        if (message.find(text) == std::string::npos) wrong += " lacks \"" + text + "\";";
    for (const std::string& text : never)
        if (message.find(text) != std::string::npos) wrong += " holds \"" + text + "\";";
    c.expect(wrong.empty(), who + ": the message" + wrong + " it reads: " + message);
}

// The status fields of every process named `name`.
std::vector<std::map<std::string, std::string>> processesNamed(const std::string& name) {
    std::vector<std::map<std::string, std::string>> found;
    for (pid_t pid = 2; pid < 32768; ++pid) {
        std::string comm = readFile("/proc/" + std::to_string(pid) + "/comm");
        while (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if (comm == name) found.push_back(processStatus(pid));
    }
    return found;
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

// ---- The uploader as a cabinet runs it at boot: --upload, no display, as root (the only caller
// that the service serves where polkit does not run).

// The folder that the uploader runs from: the uploader and the shipped codesets, in the portable
// layout. Made at the first call; empty on success, else what failed.
std::string installUploader(Guest& g) {
    const std::string folder = g.cabinet();
    if (access((folder + "/pallix-uploader").c_str(), X_OK) == 0) return {};
    const std::string from = g.folder + "/config/", to = folder + "/config/";
    if (mkdir(folder.c_str(), 0755) != 0 || mkdir(to.c_str(), 0755) != 0 ||
        !copyFile(g.folder + "/pallix-uploader", folder + "/pallix-uploader", 0755))
        return "cannot copy the program to " + folder + ": " + std::strerror(errno);
    for (char letter = 'A'; letter <= 'O'; ++letter) {
        const std::string name = std::string(1, letter) + ".pxz";
        if (!copyFile(from + name, to + name, 0644))
            return "cannot copy the codeset " + name + ": " + std::strerror(errno);
    }
    return {};
}

struct UploadRun {
    std::optional<int> code;     // nothing when it did not end in time
    std::string error;           // its standard error
    std::vector<KeyEvent> keys;  // what a second reader of the keyboard saw meanwhile
};

// `pallix-uploader --upload LETTER` as `who`; its wall time goes to the console.
UploadRun upload(Case& c, Guest& g, const std::string& letter, const Identity& who = kRoot) {
    if (const std::string problem = installUploader(g); !problem.empty()) {
        c.expect(false, problem);
        return {};
    }
    const auto start = Clock::now();
    Process uploader({g.cabinet() + "/pallix-uploader", "--upload", letter}, who);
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
    say("@note the service held the keyboard at most " + std::to_string(watch.longest().count()) +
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

// Where polkit does not run, the service serves root alone: an ordinary user's connection is
// refused with a message that names the package that brings polkit, and that user's --upload ends
// with it, sending nothing. Root's connection is served by an instance of the service that runs
// under the service's own account.
void onlyRoot(Case& c, Guest& g) {
    expectRefusal(c, "a user's connection", kStranger, {"polkitd"}, {});
    const UploadRun run = upload(c, g, "A", kPlayer);
    c.expectEqual(run.code.value_or(-1), 1, "exit code of the player's --upload A");
    c.expect(run.error.find("polkitd") != std::string::npos,
             "the player's --upload gave another reason: " + run.error);
    const std::unique_ptr<Client> service = rootClient(c);
    if (!service) return;
    const auto instances = processesNamed("pallix-port");
    c.expectEqual(static_cast<int>(instances.size()), 1, "instances of the service");
    const std::string account = std::to_string(kServiceUser);
    for (const auto& status : instances)
        c.expectEqual(status.count("Uid") ? status.at("Uid") : std::string(),
                      account + " " + account + " " + account + " " + account,
                      "the service's user ids");
}

// A device that never answers: --upload fails with its reason, within its bounded time.
void silentDevice(Case& c, Guest& g) {
    const UploadRun run = upload(c, g, "A");
    c.expect(run.code.has_value(), "--upload did not end within its bound");
    c.expectEqual(run.code.value_or(-1), 1, "exit code of --upload A");
    c.expect(run.error.find("The Pallix did not answer on the keyboard line") != std::string::npos,
             "--upload gave no reason: " + run.error);
}

// The next key events of the keyboard, until `count` have arrived or 30 s have passed.
std::vector<KeyEvent> nextKeys(Guest& g, std::size_t count) {
    return g.keyboard.collect(Clock::now() + 30s,
                              [count](const auto& so) { return so.size() >= count; });
}

// The bound within which the service gives the keyboard back after its caller stopped: its bound
// without a byte written and the wait for the keys still down; 1 s more for the emulation.
constexpr Millis kLetGoBound{portwire::kIdleBoundMs + portwire::kEndBoundMs + 1000};

// Once `who` stopped at `since`, the service lets go of the keyboard within kLetGoBound (the time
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
    if (std::unique_ptr<Client> service = rootClient(c)) {
        std::string keys;
        c.expect(ask(*service, portwire::kBeginExchange, keys) == portwire::kKeyHeldDown,
                 "the exchange was not refused for the held key");
        c.expect(ask(*service, portwire::kWriteData, keys, 0x60, 0xF3) == portwire::kNoExchange,
                 "a write after the refusal was not refused");
        c.expect(keys.empty(), "the caller got key events");
    }
    const UploadRun run = upload(c, g, "A");
    c.expectEqual(run.code.value_or(-1), 1, "exit code of --upload A with a key held");
    c.expect(run.error.find("a key is held down on the keyboard or the panel") != std::string::npos,
             "--upload gave another reason: " + run.error);
    say("@up q");
    const std::vector<KeyEvent> up = nextKeys(g, 1);
    c.expect(up == std::vector<KeyEvent>{{16, false}}, "letting q go, read " + describe(up));
}

// A caller that begins an exchange and then sends nothing: the service ends the exchange by its
// own clock. A key typed meanwhile reaches nobody, the keyboard is back within the bound, typed
// keys reach the second reader again, the caller learns at its next request that its exchange
// has ended, and the connection takes no further exchange.
void stoppedCaller(Case& c, Guest& g) {
    std::unique_ptr<Client> service = rootClient(c);
    if (!service) return;
    std::string keys;
    const auto begun = Clock::now();
    c.expect(ask(*service, portwire::kBeginExchange, keys) == portwire::kHeld,
             "the exchange did not hold the line");
    say("@type k");
    expectKeyboardBack(c, g, "a caller that stopped", begun, "b");
    c.expect(ask(*service, portwire::kWriteData, keys, 0x60, 0xF3) == portwire::kEndedIdle,
             "a write after the bound was not refused as ended");
    c.expect(ask(*service, portwire::kBeginExchange, keys) == portwire::kSpent,
             "a new exchange on the same connection was not refused as spent");
    c.expect(keys.empty(), "the caller got key events");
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
    if (const std::string problem = installUploader(g); !problem.empty())
        return c.expect(false, problem);
    const long before = keyboardInterrupts();
    Process uploader({g.cabinet() + "/pallix-uploader", "--upload", "E"}, kRoot);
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
    expectRefusal(c, "root under lockdown", kRoot,
                  {"the kernel's lockdown (mode integrity) forbids raw access to I/O ports",
                   "(Operation not permitted)"},
                  {"sudo setcap"});
    // The cabinet's upload ends at once, with that reason.
    const UploadRun run = upload(c, g, "A");
    c.expectEqual(run.code.value_or(-1), 1, "exit code of --upload A under lockdown");
    c.expect(run.error.find("pallix-uploader: The uploader cannot reach the keyboard controller: "
                            "the kernel's lockdown (mode integrity) forbids raw access to I/O "
                            "ports") != std::string::npos,
             "--upload under lockdown gave another reason: " + run.error);
    c.expect(kernelLogHolds("Lockdown: pallix-port: raw io port access is restricted"),
             "the kernel did not log the lockdown's refusal");
}

const std::map<std::string_view, void (*)(Case&, Guest&)> kGuestCases{
    {"only-root", onlyRoot},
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
    // The system's part, as systemd, its tmpfiles.d and udev would have done it at boot.
    const std::string prepared = prepareAsTheSystemDoes();
    const ServiceSocket serviceSocket(std::string(argv[1]) + "/pallix-port");
    Keyboard keyboard;
    int passed = 0, failed = 0;
    if (!prepared.empty() || !serviceSocket.problem().empty()) {
        say("FAIL: " + prepared + serviceSocket.problem());
        failed = static_cast<int>(pallix::qemu::kCases.size());
    } else if (!keyboard.open()) {
        say(std::string("FAIL: no input device with phys ") + Keyboard::kPhys);
        failed = static_cast<int>(pallix::qemu::kCases.size());
    } else {
        for (const Identity* user : {&kRoot, &kPlayer, &kStranger})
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
