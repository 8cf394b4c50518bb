#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <chrono>
#include <optional>

#include "PortAccess.h"

namespace pallix {

// Port access through the port helper pallix-port, a separate program that alone holds the right
// to the ports (see porthelper/). The helper is started at construction; each read of the status
// port and each write to the data port is one request and answer over its pipes, waited for in
// blocking reads bounded by `answer`. Other ports never leave the program: reads give 0, writes
// do nothing.
//
// The helper also reads the keyboard line: where it could open the line's input device, this
// backend is the program's KeyLine. The start and end of an exchange are requests like the
// others; the key events of an exchange come between the answers, and reach onKey as they are
// read, while a request waits for its answer or while the program's events run. The helper
// refuses an exchange where it cannot hold the line, and ends one by its own bounds; the answer
// says why, which exchangeProblem() gives, and no byte goes out until the next exchange holds the
// line. Where the helper could not open the device, lineProblem() gives its reason.
//
// A helper that is missing, cannot be started or cannot get the ports is the backend's problem(),
// with the helper's own words where it gave any. A helper that later ends, does not answer in
// time or answers something else is stopped and reported once through `report`. Either way the
// backend then behaves as a controller with no device: writes do nothing and reads give 0.
class HelperPortAccess : public PortAccess, public KeyLine {
public:
    struct Bounds {
        std::chrono::milliseconds start{5000};  // the start and the greeting
        std::chrono::milliseconds answer{1000};
    };

    HelperPortAccess(const QString& helperPath, PortFailureReport report, Bounds bounds);
    HelperPortAccess(const QString& helperPath, PortFailureReport report)
        : HelperPortAccess(helperPath, std::move(report), Bounds{}) {}
    ~HelperPortAccess() override;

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

    // Whether the helper serves requests.
    bool ready() const { return ready_; }

private:
    void start();
    // Reads the line's state that ends the greeting; empty when it was read, else what is wrong.
    QString readLineState(const QDeadlineTimer& deadline);
    std::optional<QByteArray> readMessage(const QDeadlineTimer& deadline);
    std::optional<std::uint8_t> exchange(std::uint8_t operation, std::uint16_t port,
                                         std::uint8_t value, std::chrono::milliseconds bound);
    // Takes every whole message the helper has sent: key events go to onKey, an answer is kept
    // for the request that waits for it. False when the helper sent something else, or an answer
    // that nothing asked for.
    bool readMessages();
    void stop();  // closes the helper's input, which ends it
    void end();   // ends a helper that failed, at once
    void lost(const QString& what);

    QString path_;
    PortFailureReport report_;
    Bounds bounds_;
    QProcess process_;
    bool ready_ = false;
    std::string problem_;
    bool lineOpen_ = false;
    std::string lineProblem_;
    std::string exchangeProblem_;
    bool awaitingAnswer_ = false;
    std::optional<std::uint8_t> answer_;
};

// The port helper for a program in `programDir`: pallix-port beside it, else the installed one in
// ../libexec/pallix-uploader/. A file counts when someone may run it (root and the helper's group
// only, as the package installs it), whether or not this account may. Empty when neither does.
QString findPortHelper(const QString& programDir);

// Whether this account may start the helper file, and what the user is told where it may not.
struct HelperPermission {
    bool mayRun = true;
    QString user;                   // this account's name
    QString group;                  // the file's group
    bool groupMayRun = false;       // its group, other than root's, may run it
    bool memberSinceLogIn = false;  // the account is in that group, but this session began before
};
HelperPermission helperPermission(const QString& path);
QString notPermittedMessage(const QString& path, const HelperPermission& permission);

}  // namespace pallix
