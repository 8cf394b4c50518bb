#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "LineDevice.h"
#include "platform/PortWire.h"

namespace pallix::porthelper {

// The keyboard line during the exchanges of one connection with the encoder (see PortWire.h).
// Outside an exchange nothing of the device is read. An exchange takes the device exclusively once
// no key is down, so that no display server, console or other program sees the encoder's replies
// and none of them is left with a key pressed. Within it a key press is passed on only as a reply
// to a message byte written; the exchange ends by the helper's clock too, and the device is let go
// only once every key that went down under the hold is up again, and the last message byte's reply
// has come or its window passed. The data port takes only the prefix followed by one message byte,
// with a line or without. The exchanges of the connection together hold the line at most
// kExchangeCapMs, and once a bound has ended one, the connection gets no other.
class LineExchange {
public:
    using Clock = std::chrono::steady_clock;

    // The helper's clock: the steady clock, or a test's.
    using Now = Clock::time_point (*)(void* context);

    // `device` is open, or null when the helper has no line. `now`, called with `context`, tells
    // the time for the bounds; a test that gives its own clock holds no key down at begin(),
    // since the wait for keys to go up counts on that clock.
    explicit LineExchange(LineDevice* device, Now now = steadyNow, void* context = nullptr)
        : device_(device), now_(now), nowContext_(context) {}
    ~LineExchange();
    LineExchange(const LineExchange&) = delete;
    LineExchange& operator=(const LineExchange&) = delete;

    // Asked at every begin() before anything else: kHeld when the caller may hold the line now,
    // else the answer that refuses it (kNotAuthorized). Unset, every caller may.
    std::function<std::uint8_t()> permit;

    // Starts an exchange: kSpent where this connection may have no other; a running one ends
    // first, as at end(), and `permit` is asked. Waits up to kKeysUpBoundMs for
    // every key to be up, then holds the device exclusively and drops what waited in it. Returns
    // kHeld, or why the exchange is refused (kKeyHeldDown, kLineTaken, kLineGone). An exchange
    // that begins while the last one still holds the device for its keys holds it on, and the
    // releases of keys passed on in the last one are passed on in the new one.
    std::uint8_t begin();
    // The exchange ends once every key that went down in it is up, or kEndBoundMs from now.
    // Returns kHeld, or why the helper had ended the exchange before (kEndedIdle, kEndedCap,
    // kSessionEnded, kLineGone), which the caller learns here if not at a write before.
    std::uint8_t end();
    // Before `value` is written to the data port: kHeld when it may be written (the line is held
    // for an exchange, or the helper has no line, and `value` keeps the sequence of prefix and
    // message byte), and a message byte opens the window for its reply; else why it must not be
    // (kRefusedByte for a byte out of the sequence).
    std::uint8_t write(std::uint8_t value);
    // Before the status port is read: kHeld when it may be (inside an exchange, or the helper has
    // no line), else kNoExchange.
    std::uint8_t mayRead() const;
    // The caller may no longer hold the line (its session stopped being allowed): a running
    // exchange ends at once (kSessionEnded), and the connection gets no other.
    void revoke();

    // Whether an exchange runs (between a begin() that held the line and its end).
    bool running() const { return state_ == State::Open; }

    // The descriptor to watch for key events: -1 while no exchange runs.
    int watched() const;
    // Milliseconds until the next bound of the helper's clock passes; -1 when there is none.
    int msUntilBound() const;
    // Ends the exchange whose bound has passed: for the time without a byte written or its whole
    // length, or ends the hold for its keys. Harmless at any time.
    void checkBounds();
    // Reads the key events that wait and returns those passed on as messages for the uploader
    // (kKeySize bytes each). An ending exchange whose keys are all up ends here.
    std::string readKeys();
    // At the end of the uploader's requests, or when the helper must stop serving: the exchange
    // that runs ends, and the device stays held until its keys are up or its bound has passed, as
    // after kEndExchange, so that none of them reaches anybody else. Their events go nowhere.
    void close();

    // Whether the line can no longer be read (the device went away); then there is no line.
    bool lost() const { return lost_; }

private:
    enum class State { Idle, Open, Ending };
    static Clock::time_point steadyNow(void*) { return Clock::now(); }
    Clock::time_point clockNow() const { return now_(nowContext_); }
    // The exchange holds the device from `now`, with no byte written yet.
    void openExchange(Clock::time_point now);
    void ending(std::uint8_t reason);
    void finish();
    void dropWaiting();
    Clock::time_point nextBound() const;
    Clock::time_point capBound() const { return started_ + (kCap - used_); }
    // While Ending: whether the hold is over (the keys up, and the last byte's reply come in full
    // or its window passed), or its bound has passed.
    bool endingOver(Clock::time_point now) const;

    static constexpr Clock::duration kCap = std::chrono::milliseconds(portwire::kExchangeCapMs);

    LineDevice* device_;
    Now now_;
    void* nowContext_;
    State state_ = State::Idle;
    bool lost_ = false;
    std::uint8_t ended_ = 0;        // why the helper ended the caller's exchange, until it is told
    std::set<std::uint16_t> down_;  // keys that went down under the hold and are not up yet
    std::set<std::uint16_t> passed_;  // those of them whose press was passed on
    Clock::time_point started_{};     // when the exchange took the device
    Clock::time_point lastWrite_{};   // the last byte written, or the start
    Clock::time_point lastValue_{};   // the last message byte written
    Clock::time_point endBound_{};    // while Ending: when the hold ends regardless
    Clock::time_point replyUntil_{};  // while Ending: when the last byte's reply window ends
    int presses_ = 0;                 // presses that may still come as the last byte's reply
    bool afterPrefix_ = false;        // the last byte written was the prefix of a message byte
    bool awaitingReply_ = false;      // the last message byte's reply has not come in full
    std::string reply_;               // the characters of that reply so far
    Clock::duration used_{};          // how long this connection's ended exchanges held the line
    bool spent_ = false;              // a bound ended an exchange: no other on this connection
};

}  // namespace pallix::porthelper
