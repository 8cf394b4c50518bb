#include "LineExchange.h"

#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <utility>

#include "platform/PortWire.h"

namespace pallix::porthelper {

namespace {

using std::chrono::milliseconds;

// How often a wait for keys to be released looks at the keys again.
constexpr timespec kKeysUpStep{0, 10'000'000};

// The keys that the encoder types its replies with: "pxl" (its identification word), "ok" and
// "1". No other key is ever a reply.
constexpr std::array<std::pair<std::uint16_t, char>, 6> kReplyKeys{
    {{KEY_P, 'p'}, {KEY_X, 'x'}, {KEY_L, 'l'}, {KEY_O, 'o'}, {KEY_K, 'k'}, {KEY_1, '1'}}};

// The character of a key of the replies; 0 for any other key.
char replyCharacter(std::uint16_t code) {
    for (const auto& [key, character] : kReplyKeys)
        if (key == code) return character;
    return 0;
}

// Whether `reply` is a whole reply of the encoder's.
bool wholeReply(const std::string& reply) {
    return reply == "1" || reply == "ok" || reply == "pxl";
}

}  // namespace

LineExchange::~LineExchange() {
    finish();
}

std::uint8_t LineExchange::begin() {
    if (spent_ || used_ >= kCap) return portwire::kSpent;
    // A second start without an end: the running exchange ends as at kEndExchange.
    if (state_ == State::Open) ending(portwire::kHeld);
    ended_ = portwire::kHeld;
    if (permit)
        if (const std::uint8_t refused = permit(); refused != portwire::kHeld) return refused;
    const Clock::time_point now = clockNow();
    // The last exchange's reply may still have a key down: it ended when its reply was complete,
    // which is at its last key down. That key went down where nobody else saw it, so the new
    // exchange goes on holding the device and takes its key up too; letting go first would hand
    // that key up to the desktop.
    if (state_ == State::Ending) {
        openExchange(now);
        return portwire::kHeld;
    }
    if (!device_ || lost_) return portwire::kLineGone;
    // The device is taken only while no key is down, so that no key that the desktop saw go down
    // is released where the desktop cannot see it. A key that goes down between the look and the
    // grab shows in the second look; the grab is then let go again and the wait goes on.
    const Clock::time_point bound = now + milliseconds(portwire::kKeysUpBoundMs);
    std::uint8_t refusal = portwire::kKeyHeldDown;
    for (;;) {
        const std::optional<bool> down = device_->keyDown();
        if (!down) {
            lost_ = true;
            return portwire::kLineGone;
        }
        if (!*down) {
            const int error = device_->grab(true);
            if (error == 0) {
                const std::optional<bool> downAfter = device_->keyDown();
                if (downAfter && !*downAfter) break;
                device_->grab(false);
                refusal = portwire::kKeyHeldDown;
            } else {
                // EBUSY: another program holds the device exclusively.
                refusal = error == EBUSY ? portwire::kLineTaken : portwire::kLineGone;
            }
        } else {
            refusal = portwire::kKeyHeldDown;
        }
        if (clockNow() >= bound) return refusal;
        nanosleep(&kKeysUpStep, nullptr);
    }
    // What waited came before the exchange and is nobody's business.
    dropWaiting();
    down_.clear();
    passed_.clear();
    openExchange(clockNow());
    return portwire::kHeld;
}

void LineExchange::openExchange(Clock::time_point now) {
    state_ = State::Open;
    started_ = lastWrite_ = lastValue_ = now;
    presses_ = 0;
    afterPrefix_ = false;
    awaitingReply_ = false;
    reply_.clear();
}

std::uint8_t LineExchange::end() {
    if (state_ == State::Open) {
        ending(portwire::kHeld);
        return portwire::kHeld;
    }
    return std::exchange(ended_, portwire::kHeld);
}

std::uint8_t LineExchange::write(std::uint8_t value) {
    if (device_ && state_ != State::Open) {
        if (ended_ != portwire::kHeld) return ended_;
        return lost_ ? portwire::kLineGone : portwire::kNoExchange;
    }
    // Only the prefix, then exactly one message byte: a command of the keyboard's own (disable
    // scanning, another scan-code set) never reaches the line.
    if (!afterPrefix_ && value != portwire::kMessagePrefix) return portwire::kRefusedByte;
    afterPrefix_ = !afterPrefix_;
    const Clock::time_point now = clockNow();
    lastWrite_ = now;
    // The prefix is answered with no key: what the last byte had left of its reply ends here. The
    // message byte opens the window for its own.
    if (!afterPrefix_) lastValue_ = now;
    presses_ = afterPrefix_ ? 0 : portwire::kPressesPerByte;
    awaitingReply_ = !afterPrefix_;
    reply_.clear();
    return portwire::kHeld;
}

std::uint8_t LineExchange::mayRead() const {
    return !device_ || state_ == State::Open ? portwire::kHeld : portwire::kNoExchange;
}

void LineExchange::revoke() {
    if (state_ != State::Open) return;
    ending(portwire::kSessionEnded);
}

void LineExchange::ending(std::uint8_t reason) {
    ended_ = reason;
    if (reason != portwire::kHeld) spent_ = true;
    const Clock::time_point now = clockNow();
    if (state_ == State::Open) used_ += now - started_;
    // A message byte whose reply has not come in full: its keys are still to come, and must reach
    // nobody else.
    replyUntil_ =
        awaitingReply_ ? std::max(now, lastValue_ + milliseconds(portwire::kReplyWindowMs)) : now;
    state_ = State::Ending;
    endBound_ = now + milliseconds(portwire::kEndBoundMs);
    if (endingOver(now)) finish();
}

bool LineExchange::endingOver(Clock::time_point now) const {
    return !device_ || lost_ || now >= endBound_ ||
           (down_.empty() && (!awaitingReply_ || now >= replyUntil_));
}

void LineExchange::finish() {
    if (state_ != State::Idle && device_ && !lost_) device_->grab(false);
    down_.clear();
    passed_.clear();
    presses_ = 0;
    awaitingReply_ = false;
    state_ = State::Idle;
}

int LineExchange::watched() const {
    return state_ != State::Idle && device_ && !lost_ ? device_->descriptor() : -1;
}

LineExchange::Clock::time_point LineExchange::nextBound() const {
    if (state_ == State::Ending)
        return down_.empty() && awaitingReply_ ? std::min(endBound_, replyUntil_) : endBound_;
    return std::min(lastWrite_ + milliseconds(portwire::kIdleBoundMs), capBound());
}

int LineExchange::msUntilBound() const {
    if (state_ == State::Idle) return -1;
    const auto left = std::chrono::ceil<milliseconds>(nextBound() - clockNow()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, portwire::kExchangeCapMs));
}

void LineExchange::checkBounds() {
    const Clock::time_point now = clockNow();
    if (state_ == State::Idle || now < nextBound()) return;
    if (state_ == State::Ending) {
        if (endingOver(now)) finish();
        return;
    }
    ending(now >= capBound() ? portwire::kEndedCap : portwire::kEndedIdle);
}

void LineExchange::close() {
    if (state_ == State::Open) ending(portwire::kHeld);
    while (state_ == State::Ending) {
        pollfd device{watched(), POLLIN, 0};
        const int ready = poll(&device, 1, msUntilBound());
        if (ready < 0 && errno == EINTR) continue;
        if (ready > 0) readKeys();
        checkBounds();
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
            // The device went away (ENODEV) or cannot be read: there is no line from now on, and
            // the caller learns it at its next request.
            lost_ = true;
            const bool running = state_ == State::Open;
            finish();
            if (running) ended_ = portwire::kLineGone;
            return messages;
        }
        const Clock::time_point now = clockNow();
        for (std::size_t i = 0; i < static_cast<std::size_t>(size) / sizeof(input_event); ++i) {
            const input_event& event = events[i];
            if (event.type == EV_SYN && event.code == SYN_DROPPED) {
                // Events were lost: what is down is asked again.
                if (const std::optional<bool> down = device_->keyDown(); down && !*down) {
                    down_.clear();
                    passed_.clear();
                }
                continue;
            }
            if (event.type != EV_KEY) continue;
            bool pass = false;
            if (event.value == portwire::kKeyUp) {
                down_.erase(event.code);
                // The release of a press passed on, so that the caller sees no key stay down.
                pass = passed_.erase(event.code) > 0;
            } else if (event.value == portwire::kKeyDown) {
                down_.insert(event.code);
                // A reply: in a running exchange, a key of the replies, soon enough after a
                // message byte written, and no more presses than a reply to it has.
                const char character = replyCharacter(event.code);
                const bool reply = presses_ > 0 && character != 0 &&
                                   now < lastValue_ + milliseconds(portwire::kReplyWindowMs);
                if (reply) {
                    --presses_;
                    reply_ += character;
                    if (wholeReply(reply_)) awaitingReply_ = false;
                }
                // After the end, a reply still coming is held back from everybody.
                pass = reply && state_ == State::Open;
                if (pass) passed_.insert(event.code);
            }
            // A repeat is never a reply: the encoder lets each key go before the repeat starts.
            if (!pass) continue;
            messages += static_cast<char>(portwire::kKey);
            messages += static_cast<char>(event.code & 0xFF);
            messages += static_cast<char>(event.code >> 8);
            messages += static_cast<char>(event.value);
        }
        if (static_cast<std::size_t>(size) < sizeof events) break;
    }
    if (state_ == State::Ending && endingOver(clockNow())) finish();
    return messages;
}

}  // namespace pallix::porthelper
