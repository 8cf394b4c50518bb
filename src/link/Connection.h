#pragma once

#include <QString>

#include "PortLink.h"
#include "face/Pallix.h"
#include "platform/Desktop.h"
#include "platform/EventPump.h"

namespace pallix {

// The reply channel and the connection handshake: identify (0xFF, answered by the
// identification word) and release (0xFE, answered "ok"), and the two images that start them.
class Connection {
public:
    static constexpr int kAttempts = 5;
    static constexpr Micros kAttemptWait = 200ms;
    // How long ReleaseDevice waits for "ok" before it carries on as if answered.
    static constexpr Micros kReleaseWait = 2s;

    Connection(Pallix& window, PortLink& link, EventPump& pump, Desktop& desktop);

    short ConnectAttempt = 0;  // 1..5 during a handshake, else 0
    short DeviceBusy = 0;      // -1 while a handshake or an upload is under way
    short SilentMode = 0;      // -1: a failed connection ends the program
    short BypassMode = 0;      // -1: the first attempt of each handshake succeeds by itself

    void ConnectDevice();
    void ReleaseDevice();

    // Exit image: ends at once when not connected, otherwise after releasing the device.
    void Image19_Click();
    // Retry image: reconnects after a failed connection.
    void img_LixDark_Click();

    // One device exchange at a time. An exchange holds this while it runs; meanwhile a user action
    // that would start another one, or change what the running one works with (the codeset, the
    // mode, the launch), beeps and changes nothing (see userMayAct).
    class Exchange {
    public:
        explicit Exchange(Connection& connection) : connection_(connection) {
            ++connection_.exchanges_;
        }
        ~Exchange() { --connection_.exchanges_; }
        Exchange(const Exchange&) = delete;
        Exchange& operator=(const Exchange&) = delete;

    private:
        Connection& connection_;
    };
    bool exchangeRunning() const { return exchanges_ > 0; }
    // For user actions that start an exchange or change the codeset, the mode or the launch:
    // false, with a beep, while an exchange runs. The status caption alone does not tell: it reads
    // "Pallix Ready" again while an upload's final handshake and release are still under way.
    bool userMayAct();

    // The reply field's text, and clearing it.
    QString reply() const;
    void clearReply();
    void focusReply();
    // Lets events run until the reply field holds exactly `expected` or `limit` has passed.
    bool waitForReply(const QString& expected, std::optional<Micros> limit);

private:
    Pallix& window_;
    PortLink& link_;
    EventPump& pump_;
    Desktop& desktop_;
    int exchanges_ = 0;
};

}  // namespace pallix
