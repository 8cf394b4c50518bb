#include "ServicePortAccessLinux.h"

#include <sys/socket.h>

#include <QDeadlineTimer>
#include <QDir>
#include <utility>

#include "porthelper/PortWire.h"

namespace pallix {

namespace {

using namespace portwire;

// Where the package's socket unit (pallix-port.socket) listens.
constexpr char kServiceSocket[] = "/run/pallix-port.socket";
// Where the service's instances say why they refused or failed: the system's journal.
constexpr char kJournalCommand[] = "journalctl -u 'pallix-port@*'";
// The most that is read ahead of what the conversation needs: well above the longest greeting,
// so that a peer that pours out bytes cannot fill the memory.
constexpr qint64 kReadAhead = 64 * 1024;

QString cannotReach(const QString& what, const QString& remedy) {
    return QStringLiteral("The uploader cannot reach the keyboard controller: %1.\n\n%2%3%4")
        .arg(what, remedy, remedy.endsWith(u'\n') ? QString() : QStringLiteral(" "),
             QString::fromLatin1(kTrySimulator));
}

QString seeTheJournal() {
    return QStringLiteral("The service's reason is in the system's journal:\n    %1\n")
        .arg(QLatin1String(kJournalCommand));
}

bool connected(const QLocalSocket& socket) {
    return socket.state() == QLocalSocket::ConnectedState;
}

// The service's own words as plain text: a control character other than a line break or a tab
// shows as U+FFFD.
QString plainWords(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes.trimmed());
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control && c != u'\n' && c != u'\t')
            c = QChar::ReplacementCharacter;
    return text;
}

// Waits until `count` bytes can be read; false when the connection closes or the deadline passes
// first. Past the deadline, what the service has already sent still counts: an uploader that was
// stopped (SIGSTOP, a debugger) or not run for a while finds its answer waiting, and is not to
// call the service silent for it.
bool waitForBytes(QLocalSocket& socket, qint64 count, const QDeadlineTimer& deadline) {
    while (socket.bytesAvailable() < count) {
        if (!connected(socket)) return false;
        const bool late = deadline.hasExpired();
        if (socket.waitForReadyRead(late ? 0 : static_cast<int>(deadline.remainingTime())))
            continue;
        // Nothing more came in time: one last look without waiting, for what came while this
        // process did not run.
        if (!late && connected(socket) && socket.waitForReadyRead(0)) continue;
        return socket.bytesAvailable() >= count;
    }
    return true;
}

// Why the connection to the service at `path` could not be made, and what to do.
QString notConnected(const QLocalSocket& socket, const QString& path, int boundMs) {
    const QString where = QDir::toNativeSeparators(path);
    switch (socket.error()) {
        case QLocalSocket::ServerNotFoundError:
        case QLocalSocket::ConnectionRefusedError:
            return cannotReach(
                QStringLiteral("its port service does not run (nothing listens on %1)").arg(where),
                QStringLiteral(
                    "The port service comes with the package pallix-uploader, which starts it "
                    "when it is installed. Start it, and have it start at every boot, with\n"
                    "    sudo systemctl enable --now pallix-port.socket\nor, where the package "
                    "is missing, install it:\n    sudo apt install pallix-uploader\n"));
        case QLocalSocket::SocketAccessError:
            return cannotReach(
                QStringLiteral("this account may not connect to its port service at %1").arg(where),
                QStringLiteral("The package lets every account connect: install the package "
                               "pallix-uploader again."));
        case QLocalSocket::SocketTimeoutError:
            return cannotReach(
                QStringLiteral("its port service at %1 did not take the connection within %2 ms")
                    .arg(where)
                    .arg(boundMs),
                QStringLiteral("Close other uploaders and try again."));
        default:
            return cannotReach(QStringLiteral("it cannot connect to its port service at %1 (%2)")
                                   .arg(where, socket.errorString()),
                               QStringLiteral("Check that the package pallix-uploader is installed "
                                              "and that the socket pallix-port.socket runs:\n"
                                              "    systemctl status pallix-port.socket\n"));
    }
}

}  // namespace

QString portServiceSocket() {
    const QString path = qEnvironmentVariable("PALLIX_PORT_SOCKET");
    return path.isEmpty() ? QString::fromLatin1(kServiceSocket) : path;
}

ServicePortAccess::ServicePortAccess(const QString& socketPath, PortFailureReport report,
                                     Bounds bounds)
    : path_(socketPath), report_(std::move(report)), bounds_(bounds) {
    socket_.setReadBufferSize(kReadAhead);
    // Key events that arrive while no request waits are taken as the program's events run.
    QObject::connect(&socket_, &QLocalSocket::readyRead, &socket_, [this] {
        if (ready_ && !awaitingAnswer_ && !readMessages())
            lost(QStringLiteral("sent something unasked"));
    });
    start();
}

ServicePortAccess::~ServicePortAccess() {
    lineOpen_ = false;
    ready_ = false;
    // The end of the requests: the service lets the line go, ends and closes the connection, which
    // is waited for a bounded time, so that it never finds the connection torn down under it.
    if (connected(socket_) &&
        shutdown(static_cast<int>(socket_.socketDescriptor()), SHUT_WR) == 0) {
        const QDeadlineTimer deadline(kEndBoundMs + bounds_.answer.count());
        while (connected(socket_) && !deadline.hasExpired()) {
            socket_.readAll();
            socket_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        }
    }
    close();
}

void ServicePortAccess::start() {
    const QDeadlineTimer deadline(bounds_.start);
    socket_.connectToServer(path_);
    if (!socket_.waitForConnected(static_cast<int>(bounds_.start.count()))) {
        problem_ =
            notConnected(socket_, path_, static_cast<int>(bounds_.start.count())).toStdString();
        close();
        return;
    }
    const QString service = QStringLiteral("its port service at %1").arg(path_);
    waitForBytes(socket_, 1, deadline);
    if (socket_.peek(1) == QByteArray(1, char(kNoAccess))) {
        // The service's own message, complete when it has closed the connection; a service that
        // says more than a message may hold is cut off before its words can fill the memory.
        const std::optional<QByteArray> message = readMessage(deadline);
        if (!message) {
            problem_ = cannotReach(QStringLiteral("%1 sent a message longer than %2 bytes")
                                       .arg(service)
                                       .arg(kMessageBound),
                                   QStringLiteral("Install the package pallix-uploader again."))
                           .toStdString();
        } else if (const QString words = plainWords(*message); !words.isEmpty()) {
            problem_ = words.toStdString();
        } else {
            problem_ = cannotReach(service + QStringLiteral(" refused it without saying why"),
                                   seeTheJournal())
                           .toStdString();
        }
        close();
        return;
    }
    QString what;
    if (!waitForBytes(socket_, 2, deadline)) {
        what = connected(socket_) ? QStringLiteral("%1 did not greet it within %2 ms")
                                        .arg(service)
                                        .arg(bounds_.start.count())
                                  : service + QStringLiteral(" closed the connection at start");
    } else if (const QByteArray greeting = socket_.read(2); greeting.at(0) != char(kReady)) {
        what = service + QStringLiteral(" answered something it does not understand");
    } else if (greeting.at(1) != char(kVersion)) {
        problem_ =
            cannotReach(QStringLiteral("%1 speaks version %2 of the uploader's protocol, and this "
                                       "uploader version %3")
                            .arg(service)
                            .arg(static_cast<std::uint8_t>(greeting.at(1)))
                            .arg(kVersion),
                        QStringLiteral("The uploader and the service come from different "
                                       "versions: run the uploader that the installed package "
                                       "brings, or install the package of this uploader."))
                .toStdString();
        close();
        return;
    }
    if (what.isEmpty()) what = readLineState(deadline);
    if (!what.isEmpty()) {
        problem_ = cannotReach(what, seeTheJournal()).toStdString();
        close();
        return;
    }
    ready_ = true;
}

QString ServicePortAccess::readLineState(const QDeadlineTimer& deadline) {
    const QString service = QStringLiteral("its port service at %1").arg(path_);
    const QString garbled = service + QStringLiteral(" answered something it does not understand");
    if (!waitForBytes(socket_, 1, deadline))
        return service + QStringLiteral(" did not greet it in full");
    const QByteArray state = socket_.read(1);
    if (state.at(0) == char(kLineOpen)) {
        lineOpen_ = true;
        return {};
    }
    if (state.at(0) != char(kLineMissing) || !waitForBytes(socket_, 2, deadline)) return garbled;
    const QByteArray size = socket_.read(2);
    const auto length = static_cast<qint64>(static_cast<std::uint8_t>(size.at(0)) |
                                            static_cast<std::uint8_t>(size.at(1)) << 8);
    if (length == 0 || length > qint64(kMessageBound) || !waitForBytes(socket_, length, deadline))
        return garbled;
    lineProblem_ = plainWords(socket_.read(length)).toStdString();
    return {};
}

std::optional<QByteArray> ServicePortAccess::readMessage(const QDeadlineTimer& deadline) {
    socket_.read(1);  // kNoAccess
    QByteArray message;
    for (;;) {
        message += socket_.read(qint64(kMessageBound) + 1 - message.size());
        if (message.size() > qint64(kMessageBound)) return std::nullopt;
        if (socket_.bytesAvailable() > 0) continue;
        if (!connected(socket_) || deadline.hasExpired()) return message;
        socket_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
}

void ServicePortAccess::close() {
    // The service's instance ends when the connection closes, and lets the line go in order.
    ready_ = false;
    socket_.abort();
}

void ServicePortAccess::lost(const QString& what) {
    close();
    if (report_)
        report_(QStringLiteral("The uploader lost the keyboard controller: its port service at %1 "
                               "%2.\n\nThe encoder cannot be reached until the uploader is "
                               "started again. %3")
                    .arg(path_, what, seeTheJournal())
                    .trimmed()
                    .toStdString());
}

bool ServicePortAccess::readMessages() {
    for (;;) {
        const QByteArray head = socket_.peek(1);
        if (head.isEmpty()) return true;
        if (head.at(0) == char(kKey)) {
            if (socket_.bytesAvailable() < qint64(kKeySize)) return true;
            const QByteArray key = socket_.read(kKeySize);
            const auto press = static_cast<std::uint8_t>(key.at(3));
            if (press > kKeyRepeat) return false;
            if (onKey)
                onKey({static_cast<std::uint16_t>(static_cast<std::uint8_t>(key.at(1)) |
                                                  static_cast<std::uint8_t>(key.at(2)) << 8),
                       static_cast<Press>(press)});
        } else if (head.at(0) == char(kDone)) {
            if (!awaitingAnswer_ || answer_) return false;
            if (socket_.bytesAvailable() < qint64(kAnswerSize)) return true;
            answer_ = static_cast<std::uint8_t>(socket_.read(kAnswerSize).at(1));
        } else {
            return false;
        }
    }
}

std::optional<std::uint8_t> ServicePortAccess::exchange(std::uint8_t operation, std::uint16_t port,
                                                        std::uint8_t value,
                                                        std::chrono::milliseconds bound) {
    if (!ready_) return std::nullopt;
    if (!readMessages()) {
        lost(QStringLiteral("sent something unasked"));
        return std::nullopt;
    }
    if (!connected(socket_)) {
        lost(QStringLiteral("closed the connection"));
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
    if (socket_.write(request, kRequestSize) != qint64(kRequestSize)) {
        lost(QStringLiteral("closed the connection"));
        return std::nullopt;
    }
    socket_.flush();
    // Key events may come before the answer; they are passed on as they are read.
    for (;;) {
        if (!readMessages()) {
            lost(QStringLiteral("answered something it does not understand"));
            return std::nullopt;
        }
        if (answer_) break;
        if (!waitForBytes(socket_, socket_.bytesAvailable() + 1, deadline)) {
            lost(connected(socket_)
                     ? QStringLiteral("did not answer within %1 ms").arg(bound.count())
                     : QStringLiteral("closed the connection"));
            return std::nullopt;
        }
    }
    // With the line, the answer to the start, the end or a write tells whether the exchange holds
    // it; without, a write is always written.
    const bool lineAnswer = operation == kBeginExchange || operation == kEndExchange ||
                            (operation == kWriteData && lineOpen_);
    if ((lineAnswer && *answer_ > kSessionEnded) ||
        (operation == kWriteData && !lineOpen_ && *answer_ != 0)) {
        lost(QStringLiteral("answered something it does not understand"));
        return std::nullopt;
    }
    return answer_;
}

bool ServicePortAccess::reconnect() {
    close();
    lineOpen_ = false;
    start();
    // A failure now is this exchange's, not the backend's at start.
    std::string why = std::exchange(problem_, {});
    if (why.empty() && !lineOpen_) why = std::exchange(lineProblem_, {});
    lineOpen_ = true;
    if (why.empty()) return true;
    close();
    exchangeProblem_ = why;
    return false;
}

void ServicePortAccess::beginExchange() {
    if (!lineOpen_) return;
    const auto begin = [this] {
        return exchange(kBeginExchange, 0, 0,
                        bounds_.answer + std::chrono::milliseconds(kKeysUpBoundMs));
    };
    std::optional<std::uint8_t> answer = begin();
    if (answer == kSpent) {
        if (!reconnect()) return;
        answer = begin();
    }
    if (answer) exchangeProblem_ = *answer == kHeld ? std::string() : lineExchangeMessage(*answer);
}

void ServicePortAccess::endExchange() {
    if (!lineOpen_) return;
    const std::optional<std::uint8_t> answer = exchange(kEndExchange, 0, 0, bounds_.answer);
    // The first reason that the exchange ended for is the one the user is told.
    if (answer && *answer != kHeld && exchangeProblem_.empty())
        exchangeProblem_ = lineExchangeMessage(*answer);
}

std::uint16_t ServicePortAccess::Inp32(std::uint16_t port) {
    return PortIn(port);
}

void ServicePortAccess::Out32(std::uint16_t port, std::uint16_t value) {
    PortOut(port, static_cast<std::uint8_t>(value & 0xFF));
}

std::uint8_t ServicePortAccess::PortIn(std::uint16_t port) {
    if (port != kStatusPort) return 0;
    return exchange(kReadStatus, port, 0, bounds_.answer).value_or(0);
}

void ServicePortAccess::PortOut(std::uint16_t port, std::uint8_t value) {
    // With the line, a byte goes out only while an exchange holds it.
    if (port != kDataPort || (lineOpen_ && !exchangeProblem_.empty())) return;
    const std::optional<std::uint8_t> answer = exchange(kWriteData, port, value, bounds_.answer);
    if (lineOpen_ && answer && *answer != kHeld) exchangeProblem_ = lineExchangeMessage(*answer);
}

std::unique_ptr<PortAccess> makeDirectPortAccess(PortFailureReport report) {
    return std::make_unique<ServicePortAccess>(portServiceSocket(), std::move(report));
}

}  // namespace pallix
