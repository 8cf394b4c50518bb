/*
 * Runs the port helper as a child process and speaks its byte protocol over the helper's standard
 * input and output. Construction checks that this account may run the file, starts it, and waits
 * within one start deadline for either a refusal (kNoAccess and a message) or the greeting kReady,
 * kVersion and the keyboard line's state; any failure becomes problem_ and the helper is ended.
 * Once ready_, each port read or write and each exchange start or end writes one request and waits
 * for its kDone answer, while key events read in between go to onKey. Between requests the
 * readyRead handler takes the key events instead. A later failure goes through lost(), which
 * clears ready_ so that every later call returns without reaching the helper.
 */
#include "HelperPortAccessLinux.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "GrantSteps.h"
#include "PortWire.h"

namespace pallix {

namespace {

using namespace portwire;

// Every start failure goes through here: what failed heads the message, then the remedy and the
// shared kTrySimulator hint after a blank line.
QString cannotReach(const QString& what, const QString& remedy) {
    return QStringLiteral("The uploader cannot reach the keyboard controller: %1.\n\n%2 %3")
        .arg(what, remedy, QString::fromLatin1(kTrySimulator));
}

// Completes messages of the form "its port helper X ...": a crash names no code, while a normal
// exit gives its exit code.
QString ended(const QProcess& process) {
    if (process.exitStatus() == QProcess::CrashExit) return QStringLiteral("stopped unexpectedly");
    return QStringLiteral("ended unexpectedly (exit code %1)").arg(process.exitCode());
}

// Waits until `count` bytes can be read; false when the helper ends, closes its output or the
// deadline passes first. Past the deadline, what the helper has already sent still counts: an
// uploader that was stopped (SIGSTOP, a debugger) or not run for a while finds its answer
// waiting, and is not to call the helper silent for it.
bool waitForBytes(QProcess& process, qint64 count, const QDeadlineTimer& deadline) {
    while (process.bytesAvailable() < count) {
        // Once the helper is not running no more bytes can come, so bytes still missing mean
        // failure.
        if (process.state() != QProcess::Running) return false;
        const bool late = deadline.hasExpired();
        // Before the deadline this blocks for at most the remaining time; after it, it only polls,
        // so bytes already in the pipe are still collected.
        if (process.waitForReadyRead(late ? 0 : static_cast<int>(deadline.remainingTime())))
            continue;
        // Nothing more came in time: one last look without waiting, for what came while this
        // process did not run.
        if (!late && process.state() == QProcess::Running && process.waitForReadyRead(0)) continue;
        // Example: count 2 with one byte buffered and nothing more by the deadline gives false,
        // and the caller then tells an ended helper from a silent one by its state.
        return process.bytesAvailable() >= count;
    }
    return true;
}

// Uses the reentrant lookup with a 16384-byte buffer; a failed lookup or an unknown id gives an
// empty name, which messages show as "this account" and commands as "$USER".
std::string userNameOf(uid_t id) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(id, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return found->pw_name;
}

// An empty result, for a failed lookup or an unknown id, makes helperPermission show the group by
// its number.
std::string groupNameOf(gid_t id) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(id, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return found->gr_name;
}

// Whether the groups that the account database gives `user` hold `id`.
bool listedInGroup(const std::string& user, gid_t primary, gid_t id) {
    // getgrouplist takes the buffer's size in count; when the buffer is too small it returns -1
    // and sets count to the size needed, which the second call uses.
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) return false;
    }
    // After success count holds the number of groups stored, so the vector is cut to it and its
    // zero-filled unused slots cannot match a gid of 0.
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), id) != groups.end();
}

}  // namespace

// Starts from mayRun true and fills in the details only when access() refuses execution with
// EACCES and the file can be stat'ed; a missing file or any other error is left for start() to
// report.
HelperPermission helperPermission(const QString& path) {
    HelperPermission permission;
    const QByteArray file = QFile::encodeName(path);
    struct stat info {};
    // Anything but a refused execute right is left to the start, which names it.
    if (access(file.constData(), X_OK) == 0 || errno != EACCES ||
        stat(file.constData(), &info) != 0)
        return permission;
    permission.mayRun = false;
    const std::string user = userNameOf(getuid());
    permission.user = QString::fromStdString(user);
    const std::string group = groupNameOf(info.st_gid);
    permission.group = group.empty() ? QString::number(info.st_gid) : QString::fromStdString(group);
    // An execute bit for the group counts only when the group is not gid 0, root's group.
    permission.groupMayRun = (info.st_mode & S_IXGRP) != 0 && info.st_gid != 0;
    // access() judges by the process's groups, fixed at log-in; when the account database
    // nonetheless lists the account in the file's group, the account was added after this session
    // began.
    permission.memberSinceLogIn =
        permission.groupMayRun && !user.empty() && listedInGroup(user, getgid(), info.st_gid);
    return permission;
}

// Picks one of three messages: in the group since log-in gives "log out and in again", a group
// that may run it but lacks the account gives the adduser command, and otherwise only root may run
// the file.
QString notPermittedMessage(const QString& path, const HelperPermission& permission) {
    const QString account = permission.user.isEmpty()
                                ? QStringLiteral("this account")
                                : QStringLiteral("the account %1").arg(permission.user);
    const QString mayRun =
        QStringLiteral("its port helper %1 may be run only by root and the members of the group %2")
            .arg(path, permission.group);
    const std::string user = permission.user.toStdString();
    if (permission.groupMayRun && permission.memberSinceLogIn)
        return cannotReach(
            mayRun + QStringLiteral(", and %1 was let into that group after this session began")
                         .arg(account),
            QStringLiteral("Log out and in again (membership of a group counts from the next "
                           "log-in), then start the uploader again."));
    if (permission.groupMayRun)
        return cannotReach(
            mayRun + QStringLiteral(", and %1 is not one of them").arg(account),
            QStringLiteral(
                "Let the account drive the encoder once with\n    sudo adduser %1 %2\n%3")
                .arg(QString::fromStdString(userWord(user)), permission.group,
                     QString::fromLatin1(kLogInAgain)));
    // Neither group case holds: only root may run the file, so the user gets every step from
    // grantSteps, which makes the group, hands the file to root and it, sets its right and lets
    // the account in.
    return cannotReach(
        QStringLiteral("its port helper %1 may be run only by root").arg(path),
        QStringLiteral("Give it to root and the members of the group %1, with its right, once "
                       "with\n%2%3")
            .arg(QLatin1String(kPortGroup),
                 QString::fromStdString(grantSteps(path.toStdString(), user)),
                 QString::fromLatin1(kLogInAgain)));
}

HelperPortAccess::HelperPortAccess(const QString& helperPath, PortFailureReport report,
                                   Bounds bounds)
    : path_(helperPath), report_(std::move(report)), bounds_(bounds) {
    // Key events that arrive while no request waits are taken as the program's events run.
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
        // While exchange() waits it reads the messages itself and awaitingAnswer_ keeps this
        // handler out; before ready_, start() reads the greeting. An answer arriving here is
        // unasked, so readMessages fails and the helper is dropped.
        if (ready_ && !awaitingAnswer_ && !readMessages())
            lost(QStringLiteral("sent something unasked"));
    });
    // Starting in the constructor means problem_, lineOpen_ and ready_ are settled once
    // construction returns.
    start();
}

HelperPortAccess::~HelperPortAccess() {
    // The gentle path: the helper is asked to end by a closed input before it is killed.
    stop();
}

void HelperPortAccess::start() {
    // findPortHelper gives an empty path when neither place held a runnable file; the message
    // names both places it looked.
    if (path_.isEmpty()) {
        const QString dir = QCoreApplication::applicationDirPath();
        problem_ =
            cannotReach(QStringLiteral("its port helper pallix-port is missing; it belongs beside "
                                       "the uploader in %1 or in %2")
                            .arg(QDir::toNativeSeparators(dir),
                                 QDir::toNativeSeparators(QDir::cleanPath(
                                     dir + QStringLiteral("/../libexec/pallix-uploader")))),
                        QStringLiteral("Build or install the uploader again."))
                .toStdString();
        return;
    }
    // A file this account may not run is not started at all; the message explains the group rights
    // instead.
    if (const HelperPermission permission = helperPermission(path_); !permission.mayRun) {
        problem_ = notPermittedMessage(path_, permission).toStdString();
        return;
    }
    // The helper's reasons for refusing go to the uploader's own standard error.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setProgram(path_);
    process_.start();
    // One deadline, made before waiting for the start, bounds the start, the greeting and the
    // line's state together.
    const QDeadlineTimer deadline(bounds_.start);
    if (!process_.waitForStarted(static_cast<int>(bounds_.start.count()))) {
        problem_ =
            cannotReach(QStringLiteral("its port helper %1 could not be started (%2)")
                            .arg(path_, process_.errorString()),
                        QStringLiteral("Check that the file is there and may be run, or build or "
                                       "install the uploader again."))
                .toStdString();
        end();
        return;
    }
    // The result is not needed here: with no byte, peek gives nothing and the greeting wait below
    // reports the failure.
    waitForBytes(process_, 1, deadline);
    if (process_.peek(1) == QByteArray(1, char(kNoAccess))) {
        // The helper's own message, complete when it has ended; a helper that says more than a
        // message may hold is stopped before its words can fill the memory.
        const std::optional<QByteArray> message = readMessage(deadline);
        // No value means more than kMessageBound bytes arrived.
        if (!message) {
            problem_ = cannotReach(QStringLiteral("its port helper %1 sent a message longer than "
                                                  "%2 bytes")
                                       .arg(path_)
                                       .arg(kMessageBound),
                                   QStringLiteral("Build or install the uploader again."))
                           .toStdString();
            end();
            return;
        }
        const QByteArray text = message->trimmed();
        // An empty message gets a generic refusal with the usual remedy; otherwise the helper's
        // own text is the whole problem.
        problem_ = text.isEmpty()
                       ? cannotReach(QStringLiteral("its port helper %1 was refused access to the "
                                                    "ports")
                                         .arg(path_),
                                     QStringLiteral("Run it as root or give it the right "
                                                    "CAP_SYS_RAWIO."))
                             .toStdString()
                       : QString::fromUtf8(text).toStdString();
        end();
        return;
    }
    QString what;
    // The greeting is kReady then kVersion; a helper of another protocol version fails on the
    // second byte.
    if (!waitForBytes(process_, 2, deadline))
        what = process_.state() != QProcess::Running
                   ? QStringLiteral("its port helper %1 %2 at start").arg(path_, ended(process_))
                   : QStringLiteral("its port helper %1 did not greet it within %2 ms")
                         .arg(path_)
                         .arg(bounds_.start.count());
    else if (const QByteArray greeting = process_.read(2);
             greeting.at(0) != char(kReady) || greeting.at(1) != char(kVersion))
        what = QStringLiteral("its port helper %1 answered something it does not understand")
                   .arg(path_);
    // The line's state is read only after a correct greeting, within the same deadline.
    if (what.isEmpty()) what = readLineState(deadline);
    if (!what.isEmpty()) {
        problem_ = cannotReach(what + QStringLiteral("; its reason, if it gave one, is on the "
                                                     "uploader's standard error"),
                               QStringLiteral("Build or install the uploader again."))
                       .toStdString();
        end();
        return;
    }
    // Set only when every step passed; until then every request returns nothing.
    ready_ = true;
}

// After the greeting one byte tells the line's state: kLineOpen, or kLineMissing followed by a
// two-byte little-endian length and that many UTF-8 bytes of reason.
QString HelperPortAccess::readLineState(const QDeadlineTimer& deadline) {
    const QString garbled =
        QStringLiteral("its port helper %1 answered something it does not understand").arg(path_);
    if (!waitForBytes(process_, 1, deadline))
        return QStringLiteral("its port helper %1 did not greet it in full").arg(path_);
    const QByteArray state = process_.read(1);
    if (state.at(0) == char(kLineOpen)) {
        lineOpen_ = true;
        return {};
    }
    if (state.at(0) != char(kLineMissing) || !waitForBytes(process_, 2, deadline)) return garbled;
    const QByteArray size = process_.read(2);
    // Example: the bytes 0x2C 0x01 give 0x012C, a length of 300.
    const auto length = static_cast<qint64>(static_cast<std::uint8_t>(size.at(0)) |
                                            static_cast<std::uint8_t>(size.at(1)) << 8);
    // A zero length, a length past kMessageBound, or bytes that do not arrive in time all count as
    // a garbled greeting.
    if (length == 0 || length > qint64(kMessageBound) || !waitForBytes(process_, length, deadline))
        return garbled;
    // A missing line does not stop the start: ready_ is still set and ports still work, but
    // keyLine() gives null and lineProblem() gives this reason.
    lineProblem_ = QString::fromUtf8(process_.read(length)).toStdString();
    return {};
}

// Drops the marker byte, then gathers bytes until the helper ends or the deadline passes; at the
// deadline the message may be cut short.
std::optional<QByteArray> HelperPortAccess::readMessage(const QDeadlineTimer& deadline) {
    process_.read(1);  // kNoAccess
    QByteArray message;
    for (;;) {
        // Asks only for what keeps the total at kMessageBound + 1, so an overlong message is
        // detected while at most one extra byte is held.
        message += process_.read(qint64(kMessageBound) + 1 - message.size());
        if (message.size() > qint64(kMessageBound)) return std::nullopt;
        if (process_.bytesAvailable() > 0) continue;
        // The helper ended or time ran out: what came so far is the message.
        if (process_.state() != QProcess::Running || deadline.hasExpired()) return message;
        // Reads what the pipe holds at this moment, at most its size.
        process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
}

void HelperPortAccess::end() {
    // A helper that failed may go on writing: it is not waited for, as waiting reads its output.
    ready_ = false;
    // A helper that has already ended needs no kill.
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    // The wait lets the killed process be reaped, for at most 500 ms.
    process_.waitForFinished(500);
}

void HelperPortAccess::stop() {
    ready_ = false;
    // Clearing lineOpen_ makes keyLine() give null once the helper is gone.
    lineOpen_ = false;
    if (process_.state() == QProcess::NotRunning) return;
    // A closed input ends the helper; one that does not end is killed.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(500)) {
        process_.kill();
        process_.waitForFinished(500);
    }
}

void HelperPortAccess::lost(const QString& what) {
    // end() clears ready_ first, so later requests return before reaching the helper and the
    // readyRead handler ignores further output.
    end();
    // With no report callback the failure is only seen through later reads giving 0.
    if (report_)
        report_(QStringLiteral("The uploader lost the keyboard controller: its port helper %1 "
                               "%2.\n\nThe encoder cannot be reached until the uploader is "
                               "started again. If this happens again, build or install the "
                               "uploader again.")
                    .arg(path_, what)
                    .toStdString());
}

// Parses whole messages from the buffer one at a time; a message not fully arrived stays buffered
// and the call returns true, to be finished on a later call.
bool HelperPortAccess::readMessages() {
    for (;;) {
        const QByteArray head = process_.peek(1);
        if (head.isEmpty()) return true;
        if (head.at(0) == char(kKey)) {
            // A key event is kKeySize bytes: kKey, the key code low byte, high byte, then the
            // press kind.
            if (process_.bytesAvailable() < qint64(kKeySize)) return true;
            const QByteArray key = process_.read(kKeySize);
            // Example: key bytes kKey, 0x1C, 0x00 and a press within range give code 0x001C; a
            // press kind above kKeyRepeat is a protocol error.
            const auto press = static_cast<std::uint8_t>(key.at(3));
            if (press > kKeyRepeat) return false;
            if (onKey)
                onKey({static_cast<std::uint16_t>(static_cast<std::uint8_t>(key.at(1)) |
                                                  static_cast<std::uint8_t>(key.at(2)) << 8),
                       static_cast<Press>(press)});
        } else if (head.at(0) == char(kDone)) {
            // An answer while no request waits, or a second answer to one request, breaks the
            // protocol.
            if (!awaitingAnswer_ || answer_) return false;
            if (process_.bytesAvailable() < qint64(kAnswerSize)) return true;
            // The answer's value is the byte after kDone.
            answer_ = static_cast<std::uint8_t>(process_.read(kAnswerSize).at(1));
        } else {
            return false;
        }
    }
}

std::optional<std::uint8_t> HelperPortAccess::exchange(std::uint8_t operation, std::uint16_t port,
                                                       std::uint8_t value,
                                                       std::chrono::milliseconds bound) {
    // A backend that never started or was lost answers nothing; callers turn that into 0 or no
    // write.
    if (!ready_) return std::nullopt;
    if (process_.state() != QProcess::Running) {
        lost(ended(process_));
        return std::nullopt;
    }
    // Drains messages that came since the last request, so an answer that came unasked fails here
    // instead of being taken as this request's answer.
    if (!readMessages()) {
        lost(QStringLiteral("sent something unasked"));
        return std::nullopt;
    }
    // Example: port 0x0064 goes out as 0x64, then 0x00.
    const char request[kRequestSize] = {char(operation), char(port & 0xFF), char(port >> 8),
                                        char(value)};
    const QDeadlineTimer deadline(bound);
    awaitingAnswer_ = true;
    answer_.reset();
    // The guard clears awaitingAnswer_ on every return path, so the readyRead handler takes
    // messages again after this call.
    struct Answered {
        bool& awaiting;
        ~Answered() { awaiting = false; }
    } answered{awaitingAnswer_};
    // A short write means the pipe is closed, which is reported as the helper's end.
    if (process_.write(request, kRequestSize) != qint64(kRequestSize)) {
        lost(ended(process_));
        return std::nullopt;
    }
    // Key events may come before the answer; they are passed on as they are read.
    for (;;) {
        if (!readMessages()) {
            lost(QStringLiteral("answered something it does not understand"));
            return std::nullopt;
        }
        if (answer_) break;
        // Waits for one byte more than is buffered, since part of a message may already be held.
        if (!waitForBytes(process_, process_.bytesAvailable() + 1, deadline)) {
            lost(process_.state() != QProcess::Running
                     ? ended(process_)
                     : QStringLiteral("did not answer within %1 ms").arg(bound.count()));
            return std::nullopt;
        }
    }
    // With the line, the answer to the start, the end or a write tells whether the exchange holds
    // it; without, a write is always written.
    const bool lineAnswer = operation == kBeginExchange || operation == kEndExchange ||
                            (operation == kWriteData && lineOpen_);
    // Example: without the line a write must answer 0; with it, the answers to the start, the end
    // and a write must be at most kNoExchange.
    if ((lineAnswer && *answer_ > kNoExchange) ||
        (operation == kWriteData && !lineOpen_ && *answer_ != 0)) {
        lost(QStringLiteral("answered something it does not understand"));
        return std::nullopt;
    }
    return answer_;
}

// Does nothing without the line; the start request gets the answer bound plus kKeysUpBoundMs.
void HelperPortAccess::beginExchange() {
    if (!lineOpen_) return;
    // kHeld clears exchangeProblem_, letting writes out again; any other answer keeps its message,
    // and PortOut sends nothing. No answer leaves the problem as it was, since the backend is lost
    // then.
    if (const std::optional<std::uint8_t> answer = exchange(
            kBeginExchange, 0, 0, bounds_.answer + std::chrono::milliseconds(kKeysUpBoundMs)))
        exchangeProblem_ = *answer == kHeld ? std::string() : lineExchangeMessage(*answer);
}

void HelperPortAccess::endExchange() {
    if (!lineOpen_) return;
    // kHeld keeps any earlier problem; only another answer replaces it.
    const std::optional<std::uint8_t> answer = exchange(kEndExchange, 0, 0, bounds_.answer);
    if (answer && *answer != kHeld) exchangeProblem_ = lineExchangeMessage(*answer);
}

std::uint16_t HelperPortAccess::Inp32(std::uint16_t port) {
    // Widens the status byte; every other port reads 0.
    return PortIn(port);
}

void HelperPortAccess::Out32(std::uint16_t port, std::uint16_t value) {
    // Only the low byte goes out: 0x1234 writes 0x34.
    PortOut(port, static_cast<std::uint8_t>(value & 0xFF));
}

std::uint8_t HelperPortAccess::PortIn(std::uint16_t port) {
    // Only the status port reaches the helper; a failed request also reads 0.
    if (port != kStatusPort) return 0;
    return exchange(kReadStatus, port, 0, bounds_.answer).value_or(0);
}

void HelperPortAccess::PortOut(std::uint16_t port, std::uint8_t value) {
    // With the line, a byte goes out only while an exchange holds it.
    if (port != kDataPort || (lineOpen_ && !exchangeProblem_.empty())) return;
    const std::optional<std::uint8_t> answer = exchange(kWriteData, port, value, bounds_.answer);
    // A write answered with anything but kHeld means the helper ended the exchange; no later byte
    // goes out until beginExchange gets kHeld again.
    if (lineOpen_ && answer && *answer != kHeld) exchangeProblem_ = lineExchangeMessage(*answer);
}

// The copy beside the program wins over the installed one; any execute bit counts, and cleanPath
// folds the ".." of the installed path.
QString findPortHelper(const QString& programDir) {
    for (const QString& candidate :
         {programDir + QStringLiteral("/pallix-port"),
          programDir + QStringLiteral("/../libexec/pallix-uploader/pallix-port")}) {
        const QFileInfo info(candidate);
        if (info.isFile() && (info.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                    QFileDevice::ExeOther)))
            return QDir::cleanPath(info.absoluteFilePath());
    }
    return {};
}

// Uses the default bounds; an empty path still gives a backend, whose problem() names the missing
// helper.
std::unique_ptr<PortAccess> makeDirectPortAccess(PortFailureReport report) {
    return std::make_unique<HelperPortAccess>(
        findPortHelper(QCoreApplication::applicationDirPath()), std::move(report));
}

}  // namespace pallix
