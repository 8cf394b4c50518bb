#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>

#include "LineDevice.h"

namespace pallix::porthelper {

// The keyboard line during the uploader's exchanges with the encoder (see PortWire.h). Outside an
// exchange nothing of the device is read. An exchange takes the device exclusively once no key is
// down, so that no display server, console or other program sees the encoder's replies and none
// of them is left with a key pressed; its key events are passed on until it has ended and every
// key that went down in it is up again.
class LineExchange {
public:
    // `device` is open, or null when the helper has no line.
    explicit LineExchange(LineDevice* device) : device_(device) {}
    ~LineExchange();
    LineExchange(const LineExchange&) = delete;
    LineExchange& operator=(const LineExchange&) = delete;

    // Starts an exchange: waits up to kKeysUpBoundMs for every key to be up, then holds the device
    // exclusively and drops what waited in it. Returns whether the device is held exclusively;
    // false when there is no line, or a key stayed down (the exchange then shares the line). An
    // exchange that begins while the last one held the device and waits for its keys to go up
    // holds it on, and its key events are passed on in the new one.
    bool begin();
    // The exchange ends once every key that went down in it is up, or kEndBoundMs from now.
    void end();

    // The descriptor to watch for key events: -1 while no exchange runs.
    int watched() const;
    // Milliseconds until an ending exchange ends regardless; -1 when none is ending.
    int msUntilBound() const;
    // Reads the key events that wait and returns them as messages for the uploader (kKeySize
    // bytes each). An ending exchange whose keys are all up ends here.
    std::string readKeys();
    // Called when msUntilBound() has passed.
    void boundPassed();
    // At the end of the uploader's requests: the exchange that runs ends, and the device stays
    // held until its keys are up or its bound has passed, as after kEndExchange, so that none of
    // them reaches anybody else. Their events go nowhere.
    void close();

    // Whether the line can no longer be read (the device went away); then there is no line.
    bool lost() const { return lost_; }

private:
    enum class State { Idle, Open, Ending };
    void finish();
    void dropWaiting();

    LineDevice* device_;
    State state_ = State::Idle;
    bool exclusive_ = false;
    bool lost_ = false;
    std::set<std::uint16_t> down_;  // keys that went down in this exchange and are not up yet
    std::chrono::steady_clock::time_point bound_{};
};

}  // namespace pallix::porthelper
