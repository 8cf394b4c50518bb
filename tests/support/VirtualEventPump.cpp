/*
 * Keeps a virtual clock and a multimap of callbacks keyed by due time. runUntil alternates a check
 * of done with letEventsRun, which moves the clock and runs due callbacks between two rounds of Qt
 * events. Each now() call itself moves the clock on by tickPerRead.
 */
#include "VirtualEventPump.h"

#include <QCoreApplication>
#include <stdexcept>

namespace pallix::test {

Micros VirtualEventPump::now() {
    time_ += tickPerRead;
    return time_;
}

void VirtualEventPump::letEventsRun() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Example: with step 1000 at time 5000 and a callback due at 5300, the clock moves to 5300;
    // with none due sooner, it moves to 6000.
    Micros next = time_ + step;
    if (!due_.empty() && due_.begin()->first < next) next = due_.begin()->first;
    if (next > time_) time_ = next;
    // Callbacks due by now run in the order they are due (and scheduled).
    while (!due_.empty() && due_.begin()->first <= time_) {
        // The callback is extracted before it runs, so it may schedule or cancel others without
        // breaking the loop.
        auto node = due_.extract(due_.begin());
        node.mapped().second();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool VirtualEventPump::runUntil(const std::function<bool()>& done, std::optional<Micros> limit) {
    const Micros start = now();
    if (onWait) onWait(limit);
    for (long long steps = 0;; ++steps) {
        if (done()) return true;
        if (limit && now() - start > *limit) return done();
        if (!limit && steps > maxStepsWithoutLimit)
            throw std::runtime_error("VirtualEventPump: waited without end");
        letEventsRun();
    }
}

int VirtualEventPump::schedule(Micros delay, std::function<void()> fn) {
    const int id = nextId_++;
    due_.emplace(time_ + delay, std::make_pair(id, std::move(fn)));
    return id;
}

void VirtualEventPump::cancel(int id) {
    for (auto it = due_.begin(); it != due_.end(); ++it) {
        if (it->second.first == id) {
            due_.erase(it);
            return;
        }
    }
}

}  // namespace pallix::test
