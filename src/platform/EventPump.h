#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace pallix {

using Micros = std::chrono::microseconds;
using namespace std::chrono_literals;

// The program's one clock and its one wait primitive. Every wait of the program lets pending
// window events run until a condition holds or a deadline passes. Tests replace the pump with a
// virtual one, so that waits of 0.2 s or 1 s cost no real time.
class EventPump {
public:
    virtual ~EventPump() = default;

    // Monotonic time since an arbitrary start.
    virtual Micros now() = 0;

    // Lets pending window events run until `done` holds or, when given, more than `limit` has
    // passed since the call. Returns whether `done` held. A waiting program stays responsive and
    // uses next to no processor time.
    virtual bool runUntil(const std::function<bool()>& done, std::optional<Micros> limit) = 0;

    // Runs `fn` once, from the event loop, after `delay`. Returns an id for cancel().
    virtual int schedule(Micros delay, std::function<void()> fn) = 0;
    virtual void cancel(int id) = 0;

    // Lets events run for `duration`.
    void runFor(Micros duration) {
        runUntil([] { return false; }, duration);
    }
};

// A timer control: enabled or disabled, with an interval, ticking while enabled.
// Driven by the pump, so that it follows the same clock as every wait.
class DesignTimer {
public:
    DesignTimer(EventPump& pump, std::chrono::milliseconds interval);
    ~DesignTimer();
    DesignTimer(const DesignTimer&) = delete;
    DesignTimer& operator=(const DesignTimer&) = delete;

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    void setInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds interval() const { return interval_; }

    // The Timer event.
    std::function<void()> onTimer;

private:
    void arm();
    void fire();

    EventPump& pump_;
    std::chrono::milliseconds interval_;
    bool enabled_ = false;
    int pending_ = 0;
};

}  // namespace pallix
