#pragma once

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QString>
#include <chrono>
#include <optional>

#include "PortAccess.h"

namespace pallix {

// Port access through the port service pallix-port, a system service that alone holds the right
// to the ports (see service/): systemd starts one instance of it for each connection to its
// socket, under an account of its own. The connection is made at construction; each read of the
// status port and each write to the data port is one request and answer over it, waited for in
// blocking reads bounded by `answer`. Other ports never leave the program: reads give 0, writes
// do nothing.
//
// The service also reads the keyboard line: where it could open the line's input device, this
// backend is the program's KeyLine. The start and end of an exchange are requests like the
// others; the key events of an exchange come between the answers, and reach onKey as they are
// read, while a request waits for its answer or while the program's events run. The service
// refuses an exchange where it cannot hold the line or where polkit does not allow this caller,
// and ends one by its own bounds or when the caller's session stops being the active one; the
// answer says why, which exchangeProblem() gives, and no byte goes out until the next exchange
// holds the line. Once a bound has ended an exchange, the service takes no more on that
// connection: the next exchange is asked for on a new one. Where the service could not open the
// device, lineProblem() gives its reason.
//
// A service that does not listen, or that refuses this caller at once, is the backend's
// problem(), with the service's own words where it gave any. A connection that later ends, is not
// answered in time or is answered something else is closed and reported once through `report`.
// Either way the backend then behaves as a controller with no device: writes do nothing and
// reads give 0. This program ending or being stopped only closes or pauses the connection: the
// service then ends a running exchange by its own clock.
class ServicePortAccess : public PortAccess, public KeyLine {
public:
    struct Bounds {
        std::chrono::milliseconds start{5000};  // the connection and the greeting
        std::chrono::milliseconds answer{1000};
    };

    ServicePortAccess(const QString& socketPath, PortFailureReport report, Bounds bounds);
    ServicePortAccess(const QString& socketPath, PortFailureReport report)
        : ServicePortAccess(socketPath, std::move(report), Bounds{}) {}
    ~ServicePortAccess() override;

    std::uint16_t Inp32(std::uint16_t port) override;
    void Out32(std::uint16_t port, std::uint16_t value) override;
    std::uint8_t PortIn(std::uint16_t port) override;
    void PortOut(std::uint16_t port, std::uint8_t value) override;
    std::string problem() const override { return problem_; }
    KeyLine* keyLine() override { return lineOpen_ ? this : nullptr; }
    std::string lineProblem() const override { return lineProblem_; }

    void beginExchange() override;
    void endExchange() override;
    std::string exchangeProblem() const override { return exchangeProblem_; }

    // Whether the service serves requests.
    bool ready() const { return ready_; }

private:
    void start();
    // Reads the line's state that ends the greeting; empty when it was read, else what is wrong.
    QString readLineState(const QDeadlineTimer& deadline);
    std::optional<QByteArray> readMessage(const QDeadlineTimer& deadline);
    std::optional<std::uint8_t> exchange(std::uint8_t operation, std::uint16_t port,
                                         std::uint8_t value, std::chrono::milliseconds bound);
    // Takes every whole message the service has sent: key events go to onKey, an answer is kept
    // for the request that waits for it. False when the service sent something else, or an
    // answer that nothing asked for.
    bool readMessages();
    void close();  // closes the connection, which ends the service's instance
    // Replaces a spent connection (one whose exchange a bound ended) with a new one, on which the
    // service asks polkit again; false, with the reason as the exchange's problem, where the new
    // one does not serve with the line open.
    bool reconnect();
    void lost(const QString& what);

    QString path_;
    PortFailureReport report_;
    Bounds bounds_;
    QLocalSocket socket_;
    bool ready_ = false;
    std::string problem_;
    bool lineOpen_ = false;
    std::string lineProblem_;
    std::string exchangeProblem_;
    bool awaitingAnswer_ = false;
    std::optional<std::uint8_t> answer_;
};

// The port service's socket: PALLIX_PORT_SOCKET where it is set (a test's own service), else the
// one that the package's socket unit listens on.
QString portServiceSocket();

}  // namespace pallix
