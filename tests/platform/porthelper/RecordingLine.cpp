// The port helper's test stand-in for the keyboard line's input device: it opens no device. An
// encoder that answers what RecordingPorts writes types its replies into a pipe, as key events
// of the kernel's input device. Set by the environment that the helper starts with (read before
// the helper empties it):
//   PALLIX_PORT_RECORD  the record file of RecordingPorts.cpp, to which "grab 1" and "grab 0" are
//                       appended as the device is taken and let go
//   PALLIX_LINE         comma-separated: "missing" (no such device), "refused" (no right to open
//                       it), "silent" (the encoder types nothing), "noise" (a key is typed at the
//                       open and after every release of the device, outside any exchange),
//                       "held=MS" (a key of the line is down from the open until MS ms later)
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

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
        const std::size_t held = faults_.find("held=");
        if (held != std::string::npos) {
            heldUntil_ = Clock::now() + std::chrono::milliseconds(
                                            std::strtol(faults_.c_str() + held + 5, nullptr, 10));
            key(kHeldKey, 1);
            heldDown_ = true;
        }
        if (holds(faults_, "noise")) type(kNoiseKey);
        return 0;
    }

    int descriptor() const override { return read_; }

    int grab(bool exclusive) override {
        note(exclusive ? "grab 1" : "grab 0");
        if (!exclusive && holds(faults_, "noise")) type(kNoiseKey);
        return 0;
    }

    std::optional<bool> keyDown() override {
        releaseHeldKey();
        // As EVIOCGKEY drops the key events waiting to be read.
        input_event events[64];
        while (read(read_, events, sizeof events) > 0) {
        }
        return heldDown_;
    }

    void heard(std::uint8_t value) {
        releaseHeldKey();
        if (!expectParameter_) {
            expectParameter_ = value == 0xF3;
            return;
        }
        expectParameter_ = false;
        if (value == 0xFF) {
            uploadBytes_ = 0;
            reply("pxl");
        } else if (value == 0xFE) {
            uploadBytes_ = 0;
            reply("ok");
        } else {
            reply(++uploadBytes_ == 73 ? "ok" : "1");
        }
    }

private:
    void releaseHeldKey() {
        if (!heldDown_ || Clock::now() < heldUntil_) return;
        heldDown_ = false;
        key(kHeldKey, 0);
    }
    void reply(std::string_view text) {
        if (holds(faults_, "silent")) return;
        for (char c : text) type(keyOf(c));
    }
    void type(std::uint16_t code) {
        key(code, 1);
        key(code, 0);
    }
    void key(std::uint16_t code, int value) {
        if (write_ < 0) return;  // no device was opened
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
};

}  // namespace

void recordingLineHeard(std::uint8_t value) {
    if (theLine) theLine->heard(value);
}

std::unique_ptr<LineDevice> makeLineDevice() {
    return std::make_unique<RecordingLine>();
}

}  // namespace pallix::porthelper
