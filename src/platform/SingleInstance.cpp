/*
 * Keeps a later start of the program from running beside the first one. claim or claimWithin tries
 * the lock file in the runtime folder. The instance that gets the lock clears any stale socket and
 * listens on it. A later start finds the lock held and calls askToShow, which sends one line over
 * the socket. The connection handler reads at most one bounded line per connection, closes the
 * connection, and passes the token of a valid show request to onShowRequested.
 */
#include "SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <optional>

#include "WindowActivation.h"

namespace pallix {

namespace {

// The one request: "show", then, where the later start was given one, a space and its activation
// token, then a line feed.
constexpr char kShow[] = "show";
// Reads stop after this many bytes, so a peer that never sends a line feed cannot make the buffer
// grow; "show", a space, a token of at most 255 characters and the line feed make 261 bytes, which
// fits.
constexpr qint64 kRequestBound = 300;

// The activation token of a request to show the window; none for anything else.
std::optional<QString> showRequest(const QByteArray& request) {
    // A request without its line feed, including one cut short at kRequestBound, is refused.
    if (!request.endsWith('\n')) return std::nullopt;
    const QByteArray words = request.chopped(1);
    // "show" alone still counts as a request, with an empty token.
    if (words == kShow) return QString();
    if (!words.startsWith(kShow + QByteArray(" "))) return std::nullopt;
    // sizeof kShow counts the terminating zero, so it is 5, which skips "show" and the space:
    // "show abc" gives "abc".
    const QString token = QString::fromLatin1(words.mid(qsizetype(sizeof kShow)));
    // A bad token voids the whole request, not just the token: "show " followed by nothing, or by
    // a token holding a space, is ignored.
    if (!isActivationToken(token)) return std::nullopt;
    return token;
}

}  // namespace

// The lock file is only named here and is taken by claim or claimWithin; the handler is connected
// now but fires only after claimed() makes the server listen.
SingleInstance::SingleInstance(const QString& folder)
    : folder_(folder), lock_(folder + QStringLiteral("/pallix-uploader.lock")) {
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
        // Takes every pending connection in one go.
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            // Each socket deletes itself once either end disconnects.
            QObject::connect(socket, &QLocalSocket::disconnected, socket,
                             &QLocalSocket::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // Waits for more data until a whole line has arrived or the bound is reached, so a
                // request split over several reads is still read whole.
                if (!socket->canReadLine() && socket->bytesAvailable() < kRequestBound) return;
                // Only the one request is understood; anything else, or more, ends the talk.
                const QByteArray request = socket->readLine(kRequestBound);
                // Disconnecting before acting means each connection carries at most one request,
                // and any later bytes are dropped.
                socket->disconnectFromServer();
                if (const std::optional<QString> token = showRequest(request);
                    token && onShowRequested)
                    onShowRequested(*token);
            });
        }
    });
}

QString SingleInstance::socketPath() const {
    return folder_ + QStringLiteral("/pallix-uploader.socket");
}

// Reads the outcome of the tryLock just made by claim or claimWithin from lock_.error(), so it
// must run right after one of them.
SingleInstance::Claim SingleInstance::claimed() {
    // LockFailedError means another live process holds the lock; any other error means the folder
    // cannot hold it.
    if (lock_.error() == QLockFile::LockFailedError) return Claim::Running;
    if (lock_.error() != QLockFile::NoError) {
        problem_ = QStringLiteral("the lock file %1 cannot be made (%2)")
                       .arg(QDir::toNativeSeparators(lock_.fileName()),
                            lock_.error() == QLockFile::PermissionError
                                ? QStringLiteral("no right to write in its folder")
                                : QStringLiteral("an error of the system"));
        return Claim::Unavailable;
    }
    // The socket of an instance that ended without closing it is left behind; the lock's holder
    // alone removes it.
    QLocalServer::removeServer(socketPath());
    // Limits connections to the same user as the server.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // A failed listen is recorded in problem_, but the claim still returns First because the lock
    // is held.
    if (!server_.listen(socketPath()))
        problem_ = QStringLiteral("the socket %1 cannot be opened (%2)")
                       .arg(QDir::toNativeSeparators(socketPath()), server_.errorString());
    return Claim::First;
}

SingleInstance::Claim SingleInstance::claim() {
    if (folder_.isEmpty()) {
        problem_ = QStringLiteral("there is no runtime folder");
        return Claim::Unavailable;
    }
    // A zero timeout tries once and never waits.
    lock_.tryLock(0);
    return claimed();
}

SingleInstance::Claim SingleInstance::claimWithin(std::chrono::milliseconds bound) {
    // With no folder, claim gives the same Unavailable result and its problem text.
    if (folder_.isEmpty()) return claim();
    lock_.tryLock(static_cast<int>(bound.count()));
    return claimed();
}

// Waits up to bound twice, once to connect and once to write, so the call can take up to twice
// bound; false when nothing listens on the socket.
bool SingleInstance::askToShow(std::chrono::milliseconds bound, const QString& token) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(static_cast<int>(bound.count()))) return false;
    QByteArray request = kShow;
    // An empty or unusable token is left out, so plain "show\n" is sent, which the receiver still
    // accepts.
    if (isActivationToken(token)) request += ' ' + token.toLatin1();
    socket.write(request + '\n');
    return socket.waitForBytesWritten(static_cast<int>(bound.count()));
}

// getLockInfo reads the holder recorded in the lock file; 0 when it cannot be read.
qint64 SingleInstance::runningProcess() const {
    qint64 pid = 0;
    QString host;
    QString application;
    return lock_.getLockInfo(&pid, &host, &application) ? pid : 0;
}

}  // namespace pallix
