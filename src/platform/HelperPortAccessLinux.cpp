#include "HelperPortAccessLinux.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "porthelper/PortWire.h"

namespace pallix {

namespace {

using namespace portwire;

QString cannotReach(const QString& what, const QString& remedy) {
    return QStringLiteral("The uploader cannot reach the keyboard controller: %1.\n\n%2 %3")
        .arg(what, remedy, QString::fromLatin1(kTrySimulator));
}

QString ended(const QProcess& process) {
    if (process.exitStatus() == QProcess::CrashExit) return QStringLiteral("stopped unexpectedly");
    return QStringLiteral("ended unexpectedly (exit code %1)").arg(process.exitCode());
}

// Waits until `count` bytes can be read; false when the helper ends, closes its output or the
// deadline passes first.
bool waitForBytes(QProcess& process, qint64 count, const QDeadlineTimer& deadline) {
    while (process.bytesAvailable() < count) {
        if (process.state() != QProcess::Running || deadline.hasExpired()) return false;
        if (!process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return process.bytesAvailable() >= count;
    }
    return true;
}

}  // namespace

HelperPortAccess::HelperPortAccess(const QString& helperPath, PortFailureReport report,
                                   Bounds bounds)
    : path_(helperPath), report_(std::move(report)), bounds_(bounds) {
    // Key events that arrive while no request waits are taken as the program's events run.
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
        if (ready_ && !awaitingAnswer_ && !readMessages())
            lost(QStringLiteral("sent something unasked"));
    });
    start();
}

HelperPortAccess::~HelperPortAccess() {
    stop();
}

void HelperPortAccess::start() {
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
    // The helper's reasons for refusing go to the uploader's own standard error.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setProgram(path_);
    process_.start();
    const QDeadlineTimer deadline(bounds_.start);
    if (!process_.waitForStarted(static_cast<int>(bounds_.start.count()))) {
        problem_ =
            cannotReach(QStringLiteral("its port helper %1 could not be started (%2)")
                            .arg(path_, process_.errorString()),
                        QStringLiteral("Check that the file is there and may be run, or build or "
                                       "install the uploader again."))
                .toStdString();
        stop();
        return;
    }
    waitForBytes(process_, 1, deadline);
    if (process_.peek(1) == QByteArray(1, char(kNoAccess))) {
        // The helper's own message, complete when it has ended.
        process_.waitForFinished(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
        const QByteArray text = process_.read(qint64(kMessageBound) + 1).mid(1).trimmed();
        problem_ = text.isEmpty()
                       ? cannotReach(QStringLiteral("its port helper %1 was refused access to the "
                                                    "ports")
                                         .arg(path_),
                                     QStringLiteral("Run it as root or give it the right "
                                                    "CAP_SYS_RAWIO."))
                             .toStdString()
                       : QString::fromUtf8(text).toStdString();
        stop();
        return;
    }
    QString what;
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
    if (what.isEmpty()) what = readLineState(deadline);
    if (!what.isEmpty()) {
        problem_ = cannotReach(what + QStringLiteral("; its reason, if it gave one, is on the "
                                                     "uploader's standard error"),
                               QStringLiteral("Build or install the uploader again."))
                       .toStdString();
        stop();
        return;
    }
    ready_ = true;
}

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
    const auto length = static_cast<qint64>(static_cast<std::uint8_t>(size.at(0)) |
                                            static_cast<std::uint8_t>(size.at(1)) << 8);
    if (length == 0 || length > qint64(kMessageBound) || !waitForBytes(process_, length, deadline))
        return garbled;
    lineProblem_ = QString::fromUtf8(process_.read(length)).toStdString();
    return {};
}

void HelperPortAccess::stop() {
    ready_ = false;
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
    stop();
    if (report_)
        report_(QStringLiteral("The uploader lost the keyboard controller: its port helper %1 "
                               "%2.\n\nThe encoder cannot be reached until the uploader is "
                               "started again. If this happens again, build or install the "
                               "uploader again.")
                    .arg(path_, what)
                    .toStdString());
}

bool HelperPortAccess::readMessages() {
    for (;;) {
        const QByteArray head = process_.peek(1);
        if (head.isEmpty()) return true;
        if (head.at(0) == char(kKey)) {
            if (process_.bytesAvailable() < qint64(kKeySize)) return true;
            const QByteArray key = process_.read(kKeySize);
            const auto press = static_cast<std::uint8_t>(key.at(3));
            if (press > kKeyRepeat) return false;
            if (onKey)
                onKey({static_cast<std::uint16_t>(static_cast<std::uint8_t>(key.at(1)) |
                                                  static_cast<std::uint8_t>(key.at(2)) << 8),
                       static_cast<Press>(press)});
        } else if (head.at(0) == char(kDone)) {
            if (!awaitingAnswer_ || answer_) return false;
            if (process_.bytesAvailable() < qint64(kAnswerSize)) return true;
            answer_ = static_cast<std::uint8_t>(process_.read(kAnswerSize).at(1));
        } else {
            return false;
        }
    }
}

std::optional<std::uint8_t> HelperPortAccess::exchange(std::uint8_t operation, std::uint16_t port,
                                                       std::uint8_t value,
                                                       std::chrono::milliseconds bound) {
    if (!ready_) return std::nullopt;
    if (process_.state() != QProcess::Running) {
        lost(ended(process_));
        return std::nullopt;
    }
    if (!readMessages()) {
        lost(QStringLiteral("sent something unasked"));
        return std::nullopt;
    }
    const char request[kRequestSize] = {char(operation), char(port & 0xFF), char(port >> 8),
                                        char(value)};
    const QDeadlineTimer deadline(bound);
    awaitingAnswer_ = true;
    answer_.reset();
    struct Answered {
        bool& awaiting;
        ~Answered() { awaiting = false; }
    } answered{awaitingAnswer_};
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
        if (!waitForBytes(process_, process_.bytesAvailable() + 1, deadline)) {
            lost(process_.state() != QProcess::Running
                     ? ended(process_)
                     : QStringLiteral("did not answer within %1 ms").arg(bound.count()));
            return std::nullopt;
        }
    }
    const bool exchangeAnswer = operation == kBeginExchange || operation == kEndExchange;
    if ((operation == kWriteData && *answer_ != 0) || (exchangeAnswer && *answer_ > 1)) {
        lost(QStringLiteral("answered something it does not understand"));
        return std::nullopt;
    }
    return answer_;
}

void HelperPortAccess::beginExchange() {
    if (lineOpen_)
        exchange(kBeginExchange, 0, 0, bounds_.answer + std::chrono::milliseconds(kKeysUpBoundMs));
}

void HelperPortAccess::endExchange() {
    if (lineOpen_) exchange(kEndExchange, 0, 0, bounds_.answer);
}

std::uint16_t HelperPortAccess::Inp32(std::uint16_t port) {
    return PortIn(port);
}

void HelperPortAccess::Out32(std::uint16_t port, std::uint16_t value) {
    PortOut(port, static_cast<std::uint8_t>(value & 0xFF));
}

std::uint8_t HelperPortAccess::PortIn(std::uint16_t port) {
    if (port != kStatusPort) return 0;
    return exchange(kReadStatus, port, 0, bounds_.answer).value_or(0);
}

void HelperPortAccess::PortOut(std::uint16_t port, std::uint8_t value) {
    if (port == kDataPort) exchange(kWriteData, port, value, bounds_.answer);
}

QString findPortHelper(const QString& programDir) {
    for (const QString& candidate :
         {programDir + QStringLiteral("/pallix-port"),
          programDir + QStringLiteral("/../libexec/pallix-uploader/pallix-port")}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) return QDir::cleanPath(info.absoluteFilePath());
    }
    return {};
}

std::unique_ptr<PortAccess> makeDirectPortAccess(PortFailureReport report) {
    return std::make_unique<HelperPortAccess>(
        findPortHelper(QCoreApplication::applicationDirPath()), std::move(report));
}

}  // namespace pallix
