#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <map>

#include "EventPump.h"

class QTimer;

namespace pallix {

// The pump of the running program: Qt's event loop and a steady clock.
class QtEventPump : public EventPump {
public:
    QtEventPump();
    ~QtEventPump() override;

    Micros now() override;
    bool runUntil(const std::function<bool()>& done, std::optional<Micros> limit) override;
    int schedule(Micros delay, std::function<void()> fn) override;
    void cancel(int id) override;

private:
    QElapsedTimer clock_;
    QObject context_;
    std::map<int, QTimer*> timers_;
    int nextId_ = 1;
};

}  // namespace pallix
