// The port helper's test stand-in for the keyboard line's input device: it opens no device. An
// encoder that answers what RecordingPorts writes types its replies into a pipe, as key events
// of the kernel's input device. Set by the environment that the helper starts with (read before
// the helper empties it):
//   PALLIX_PORT_RECORD  the record file of RecordingPorts.cpp, to which "grab 1" and "grab 0" are
//                       appended as the device is taken and let go, and "desktop CODE VALUE" for
//                       each key event that the desktop gets: every one typed while the device is
//                       not held
//   PALLIX_LINE         comma-separated: "missing" (no such device), "refused" (no right to open
//                       it), "taken" (another program holds it exclusively), "silent" (the encoder
//                       types nothing), "flood" (the encoder answers each byte with "ok" five
//                       times), "hold=MS" (each key of a reply is held MS ms, typed as time
//                       passes), "noise" (a key is typed at the open and after every release of the
//                       device, outside any exchange), "console" (q and k are typed at each read of
//                       the status port, as by someone at the console), "held=MS" (a key of the
//                       line is down from the open until MS ms later), "late=MS" (with hold=: each
//                       reply begins MS ms after its byte)
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "LineDevice.h"
#include "RecordingLine.h"

namespace pallix::porthelper {

namespace {

using Clock = std::chrono::steady_clock;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool holds(const std::string& list, std::string_view item) {
    return ("," + list + ",").find("," + std::string(item) + ",") != std::string::npos;
}

constexpr std::uint16_t kHeldKey = KEY_UP;  // a joystick held at log-on
constexpr std::uint16_t kNoiseKey = KEY_Q;  // a panel button
// Typed at the console: a key that no reply holds, and one that replies hold.
constexpr std::uint16_t kConsoleKeys[] = {KEY_Q, KEY_K};

// The kernel's key code of a character of the encoder's replies.
std::uint16_t keyOf(char c) {
    static constexpr std::uint16_t kLetters[] = {
        KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
        KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
    if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
    if (c == '0') return KEY_0;
    return static_cast<std::uint16_t>(KEY_1 + (c - '1'));
}

class RecordingLine;
RecordingLine* theLine = nullptr;  // the one device of this stand-in, for recordingLineHeard

class RecordingLine : public LineDevice {
public:
    RecordingLine()
        : record_(environment("PALLIX_PORT_RECORD")), faults_(environment("PALLIX_LINE")) {
        theLine = this;
    }
    ~RecordingLine() override {
        if (typist_.joinable()) {
            {
                const std::lock_guard lock(mutex_);
                stopping_ = true;
            }
            wake_.notify_all();
            typist_.join();
        }
        theLine = nullptr;
        if (read_ >= 0) close(read_);
        if (write_ >= 0) close(write_);
    }

    int open(std::string& where) override {
        where = "/dev/input/event0";
        if (holds(faults_, "missing")) return ENODEV;
        if (holds(faults_, "refused")) return EACCES;
        int ends[2];
        if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return errno;
        read_ = ends[0];
        write_ = ends[1];
        if (const std::size_t held = faults_.find("held="); held != std::string::npos) {
            heldUntil_ = Clock::now() + std::chrono::milliseconds(
                                            std::strtol(faults_.c_str() + held + 5, nullptr, 10));
            key(kHeldKey, 1);
            heldDown_ = true;
        }
        if (const std::size_t hold = faults_.find("hold="); hold != std::string::npos) {
            hold_ = std::chrono::milliseconds(std::strtol(faults_.c_str() + hold + 5, nullptr, 10));
            if (const std::size_t late = faults_.find("late="); late != std::string::npos)
                late_ =
                    std::chrono::milliseconds(std::strtol(faults_.c_str() + late + 5, nullptr, 10));
            typist_ = std::thread([this] { typeAsTimePasses(); });
        }
        if (holds(faults_, "noise")) type(kNoiseKey);
        return 0;
    }

    int descriptor() const override { return read_; }

    int grab(bool exclusive) override {
        if (exclusive && holds(faults_, "taken")) return EBUSY;
        {
            const std::lock_guard lock(mutex_);
            grabbed_ = exclusive;
            note(exclusive ? "grab 1" : "grab 0");
        }
        if (!exclusive && holds(faults_, "noise")) type(kNoiseKey);
        return 0;
    }

    std::optional<bool> keyDown() override {
        releaseHeldKey();
        const std::lock_guard lock(mutex_);
        // As EVIOCGKEY drops the key events waiting to be read.
        input_event events[64];
        while (read(read_, events, sizeof events) > 0) {
        }
        return !down_.empty();
    }

    void heard(std::uint8_t value) {
        releaseHeldKey();
        if (!expectParameter_) {
            expectParameter_ = value == 0xF3;
            return;
        }
        expectParameter_ = false;
        if (holds(faults_, "flood")) {
            reply("okokokokok");
        } else if (value == 0xFF) {
            uploadBytes_ = 0;
            reply("pxl");
        } else if (value == 0xFE) {
            uploadBytes_ = 0;
            reply("ok");
        } else {
            reply(++uploadBytes_ == 73 ? "ok" : "1");
        }
    }

    void statusRead() {
        if (holds(faults_, "console"))
            for (const std::uint16_t code : kConsoleKeys) type(code);
    }

private:
    void releaseHeldKey() {
        if (!heldDown_ || Clock::now() < heldUntil_) return;
        heldDown_ = false;
        key(kHeldKey, 0);
    }
    void reply(std::string_view text) {
        if (holds(faults_, "silent")) return;
        if (typist_.joinable()) {
            {
                const std::lock_guard lock(mutex_);
                for (char c : text) toType_.push_back(keyOf(c));
                startAt_ = Clock::now() + late_;
            }
            wake_.notify_all();
            return;
        }
        for (char c : text) type(keyOf(c));
    }
    // The typist of "hold=MS": each key down, held, and up, one after the other.
    void typeAsTimePasses() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !toType_.empty(); });
            if (stopping_) return;
            const std::uint16_t code = toType_.front();
            toType_.pop_front();
            const Clock::time_point startAt = startAt_;
            lock.unlock();
            std::this_thread::sleep_until(startAt);
            key(code, 1);
            std::this_thread::sleep_for(hold_);
            key(code, 0);
            lock.lock();
        }
    }
    void type(std::uint16_t code) {
        key(code, 1);
        key(code, 0);
    }
    void key(std::uint16_t code, int value) {
        if (write_ < 0) return;  // no device was opened
        const std::lock_guard lock(mutex_);
        if (value == 0)
            down_.erase(code);
        else
            down_.insert(code);
        // Not held, the device's events reach every reader: the desktop too.
        if (!grabbed_)
            note(("desktop " + std::to_string(code) + " " + std::to_string(value)).c_str());
        const input_event events[] = {{{}, EV_KEY, code, value}, {{}, EV_SYN, SYN_REPORT, 0}};
        // A full pipe drops the events, as the kernel drops what a reader leaves unread.
        if (write(write_, events, sizeof events) != sizeof events && errno != EAGAIN) _exit(6);
    }
    void note(const char* line) {
        if (record_.empty()) return;
        // Opened for each line: the helper closes every inherited descriptor after start.
        const int fd = ::open(record_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) _exit(5);
        const std::string text = std::string(line) + "\n";
        if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(5);
        close(fd);
    }

    std::string record_;
    std::string faults_;
    int read_ = -1;
    int write_ = -1;
    bool expectParameter_ = false;
    int uploadBytes_ = 0;
    bool heldDown_ = false;
    Clock::time_point heldUntil_{};
    // Shared with the typist of "hold=MS".
    std::mutex mutex_;
    std::condition_variable wake_;
    bool grabbed_ = false;
    bool stopping_ = false;
    std::set<std::uint16_t> down_;
    std::deque<std::uint16_t> toType_;
    std::chrono::milliseconds hold_{0};
    std::chrono::milliseconds late_{0};
    Clock::time_point startAt_{};
    std::thread typist_;
};

}  // namespace

void recordingLineHeard(std::uint8_t value) {
    if (theLine) theLine->heard(value);
}

void recordingLineStatusRead() {
    if (theLine) theLine->statusRead();
}

std::unique_ptr<LineDevice> makeLineDevice() {
    return std::make_unique<RecordingLine>();
}

}  // namespace pallix::porthelper
