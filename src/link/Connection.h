#pragma once

#include <QString>

#include "LineReply.h"
#include "PortLink.h"
#include "face/Pallix.h"
#include "platform/Desktop.h"
#include "platform/EventPump.h"

namespace pallix {

// The reply channel and the connection handshake: identify (0xFF, answered by the
// identification word) and release (0xFE, answered "ok"), and the two images that start them.
//
// The device's replies are read from the keyboard line where the port backend reads it (`line`):
// each handshake, upload pass and release is then an exchange on the line, which keeps the
// replies from every other window and needs no keyboard focus. Without the line they are read
// from the main window's reply field Text1, which must hold the focus for them.
class Connection {
public:
    static constexpr int kAttempts = 5;
    static constexpr Micros kAttemptWait = 200ms;
    // How long ReleaseDevice waits for "ok" before it carries on as if answered.
    static constexpr Micros kReleaseWait = 2s;

    Connection(Pallix& window, PortLink& link, EventPump& pump, Desktop& desktop, KeyLine* line);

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

    // Whether the device's replies come from the keyboard line rather than the reply field.
    bool repliesFromLine() const { return line_ != nullptr; }
    // Why the line exchange that runs, or ran last, does not hold the line (refused, or ended by
    // the line's keeper), with what to do; empty while it holds, and without the line. Such an
    // exchange sends nothing and gets no reply.
    QString lineProblem() const;

    // One exchange on the keyboard line: from before its first byte until its wait has ended.
    // Nothing happens without the line, or inside another exchange.
    class LineExchange {
    public:
        explicit LineExchange(Connection& connection) : connection_(connection) {
            if (connection_.line_ && connection_.lineExchanges_++ == 0)
                connection_.line_->beginExchange();
        }
        ~LineExchange() {
            if (connection_.line_ && --connection_.lineExchanges_ == 0)
                connection_.line_->endExchange();
        }
        LineExchange(const LineExchange&) = delete;
        LineExchange& operator=(const LineExchange&) = delete;

    private:
        Connection& connection_;
    };

    // The reply read so far, and clearing it.
    QString reply() const;
    void clearReply();
    // Gives the reply field the keyboard focus where the replies are typed into it.
    void focusReply();
    // Lets events run until the reply field holds exactly `expected` or `limit` has passed.
    bool waitForReply(const QString& expected, std::optional<Micros> limit);

private:
    Pallix& window_;
    PortLink& link_;
    EventPump& pump_;
    Desktop& desktop_;
    KeyLine* line_;
    LineReply lineReply_;
    int exchanges_ = 0;
    int lineExchanges_ = 0;
};

}  // namespace pallix
