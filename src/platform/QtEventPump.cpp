#include "QtEventPump.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace pallix {

namespace {
// Longest sleep between two looks at the condition while nothing else happens.
constexpr auto kPollBound = 5ms;

int toTimerMs(Micros delay) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 1'000'000'000));
}
}  // namespace

QtEventPump::QtEventPump() {
    clock_.start();
}

QtEventPump::~QtEventPump() {
    for (auto& [id, timer] : timers_) delete timer;
}

Micros QtEventPump::now() {
    return Micros(clock_.nsecsElapsed() / 1000);
}

bool QtEventPump::runUntil(const std::function<bool()>& done, std::optional<Micros> limit) {
    const Micros start = now();
    // A single-shot wake-up bounds each sleep, so the condition and the deadline are looked at
    // again soon even when no event arrives. WaitForMoreEvents sleeps until then: no spinning.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (;;) {
        if (done()) return true;
        const Micros elapsed = now() - start;
        if (limit && elapsed > *limit) return done();
        Micros sleep = kPollBound;
        if (limit) sleep = std::min(sleep, *limit - elapsed + 1ms);
        wake.start(toTimerMs(sleep));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

int QtEventPump::schedule(Micros delay, std::function<void()> fn) {
    const int id = nextId_++;
    auto* timer = new QTimer(&context_);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &context_, [this, id, fn = std::move(fn)] {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        it->second->deleteLater();
        timers_.erase(it);
        fn();
    });
    timers_[id] = timer;
    timer->start(toTimerMs(delay));
    return id;
}

void QtEventPump::cancel(int id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

}  // namespace pallix
