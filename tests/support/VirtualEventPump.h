#pragma once

#include <map>
#include <utility>

#include "platform/EventPump.h"

namespace pallix::test {

// A pump on virtual time: waits cost no real time. Each look at the clock moves it on by a
// tick, so that a loop that polls the clock without letting events run still ends; letting
// events run moves it to the next scheduled callback, or on by a step when none is due sooner.
class VirtualEventPump : public EventPump {
public:
    Micros now() override;
    bool runUntil(const std::function<bool()>& done, std::optional<Micros> limit) override;
    int schedule(Micros delay, std::function<void()> fn) override;
    void cancel(int id) override;

    // Runs events and due callbacks for `duration` of virtual time.
    void advance(Micros duration) { runFor(duration); }

    // Called as each wait begins, with its limit: a test may answer relative to a wait's start.
    std::function<void(std::optional<Micros> limit)> onWait;

    Micros tickPerRead{1};
    Micros step{1000};
    // Limit of steps per runUntil without a limit of its own, so that a test that waits for
    // something that never comes fails instead of hanging.
    long long maxStepsWithoutLimit = 10'000'000;

private:
    void letEventsRun();

    Micros time_{0};
    int nextId_ = 1;
    std::multimap<Micros, std::pair<int, std::function<void()>>> due_;
};

}  // namespace pallix::test
