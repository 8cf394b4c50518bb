#include "LineExchange.h"

#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "PortWire.h"

namespace pallix::porthelper {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait for keys to be released looks at the keys again.
constexpr timespec kKeysUpStep{0, 10'000'000};

}  // namespace

LineExchange::~LineExchange() {
    finish();
}

bool LineExchange::begin() {
    // The last exchange's reply may still have a key down: it ended when its reply was complete,
    // which is at its last key down. Held exclusively, that key went down where nobody else saw
    // it, so the new exchange goes on holding the device and takes its key up too; letting go
    // first would hand that key up to the desktop. A shared line is simply ended.
    if (state_ == State::Ending && exclusive_) {
        state_ = State::Open;
        return true;
    }
    if (state_ != State::Idle) finish();
    if (!device_ || lost_) return false;
    // The device is taken only while no key is down, so that no key that the desktop saw go down
    // is released where the desktop cannot see it. A key that goes down between the look and the
    // grab shows in the second look; the grab is then let go again and the wait goes on.
    const Clock::time_point bound =
        Clock::now() + std::chrono::milliseconds(portwire::kKeysUpBoundMs);
    for (;;) {
        const std::optional<bool> down = device_->keyDown();
        if (!down) {
            lost_ = true;
            return false;
        }
        if (!*down && device_->grab(true) == 0) {
            const std::optional<bool> downAfter = device_->keyDown();
            if (downAfter && !*downAfter) {
                exclusive_ = true;
                break;
            }
            device_->grab(false);
        }
        // A key still down when the bound passes: the exchange shares the line.
        if (Clock::now() >= bound) break;
        nanosleep(&kKeysUpStep, nullptr);
    }
    // What waited came before the exchange and is nobody's business.
    dropWaiting();
    down_.clear();
    state_ = State::Open;
    return exclusive_;
}

void LineExchange::end() {
    if (state_ != State::Open) return;
    if (down_.empty()) {
        finish();
        return;
    }
    state_ = State::Ending;
    bound_ = Clock::now() + std::chrono::milliseconds(portwire::kEndBoundMs);
}

void LineExchange::finish() {
    if (exclusive_ && device_) device_->grab(false);
    exclusive_ = false;
    down_.clear();
    state_ = State::Idle;
}

int LineExchange::watched() const {
    return state_ != State::Idle && device_ && !lost_ ? device_->descriptor() : -1;
}

int LineExchange::msUntilBound() const {
    if (state_ != State::Ending) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(bound_ - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, portwire::kEndBoundMs));
}

void LineExchange::boundPassed() {
    if (state_ == State::Ending) finish();
}

void LineExchange::close() {
    end();
    while (state_ == State::Ending) {
        pollfd device{watched(), POLLIN, 0};
        const int ready = poll(&device, 1, msUntilBound());
        if (ready < 0 && errno == EINTR) continue;
        if (ready > 0)
            readKeys();
        else
            boundPassed();
    }
}

void LineExchange::dropWaiting() {
    input_event events[64];
    for (;;) {
        const ssize_t size = read(device_->descriptor(), events, sizeof events);
        if (size < 0 && errno == EINTR) continue;
        if (size <= 0 || static_cast<std::size_t>(size) < sizeof events) return;
    }
}

std::string LineExchange::readKeys() {
    std::string messages;
    const int fd = watched();
    if (fd < 0) return messages;
    input_event events[64];
    for (;;) {
        const ssize_t size = read(fd, events, sizeof events);
        if (size < 0 && errno == EINTR) continue;
        if (size < 0 && errno == EAGAIN) break;
        if (size <= 0) {
            // The device went away (ENODEV) or cannot be read: there is no line from now on.
            lost_ = true;
            finish();
            return messages;
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(size) / sizeof(input_event); ++i) {
            const input_event& event = events[i];
            if (event.type == EV_SYN && event.code == SYN_DROPPED) {
                // Events were lost: what is down is asked again.
                if (const std::optional<bool> down = device_->keyDown(); down && !*down)
                    down_.clear();
                continue;
            }
            if (event.type != EV_KEY || event.value < 0 || event.value > portwire::kKeyRepeat)
                continue;
            if (event.value == portwire::kKeyUp)
                down_.erase(event.code);
            else
                down_.insert(event.code);
            messages += static_cast<char>(portwire::kKey);
            messages += static_cast<char>(event.code & 0xFF);
            messages += static_cast<char>(event.code >> 8);
            messages += static_cast<char>(event.value);
        }
        if (static_cast<std::size_t>(size) < sizeof events) break;
    }
    if (state_ == State::Ending && down_.empty()) finish();
    return messages;
}

}  // namespace pallix::porthelper
