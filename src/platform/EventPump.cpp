#include "EventPump.h"

namespace pallix {

DesignTimer::DesignTimer(EventPump& pump, std::chrono::milliseconds interval)
    : pump_(pump), interval_(interval) {}

DesignTimer::~DesignTimer() {
    if (pending_) pump_.cancel(pending_);
}

void DesignTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled_) {
        arm();
    } else if (pending_) {
        pump_.cancel(pending_);
        pending_ = 0;
    }
}

void DesignTimer::setInterval(std::chrono::milliseconds interval) {
    interval_ = interval;
    if (enabled_) {
        if (pending_) pump_.cancel(pending_);
        arm();
    }
}

void DesignTimer::arm() {
    pending_ = pump_.schedule(interval_, [this] { fire(); });
}

void DesignTimer::fire() {
    pending_ = 0;
    if (!enabled_) return;
    arm();  // the next tick is due one interval after this one, as with a periodic timer
    if (onTimer) onTimer();
}

}  // namespace pallix
