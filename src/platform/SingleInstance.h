#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <chrono>
#include <functional>

namespace pallix {

// One running uploader per user. A lock file in the user's runtime folder is held for as long as
// the program runs (the system frees it with the process, and a later start takes over a lock
// whose process has ended); beside it, the running program listens on a local socket, on which a
// later start asks it to bring its window to the front.
class SingleInstance {
public:
    enum class Claim {
        First,        // this is the only instance; it holds the lock and listens
        Running,      // another instance holds the lock
        Unavailable,  // the runtime folder cannot hold the lock: nothing keeps instances apart
    };

    // `folder`: the user's runtime folder (QStandardPaths::RuntimeLocation).
    explicit SingleInstance(const QString& folder);

    Claim claim();
    // Waits up to `bound` for the running instance to end, then claims; a wait that lets the
    // running instance's events run is not needed, as this one has no window yet. Running when
    // it did not end in time.
    Claim claimWithin(std::chrono::milliseconds bound);
    // Asks the running instance to bring its window to the front, with the activation token that
    // the desktop gave this start (empty for none); whether the request was delivered.
    bool askToShow(std::chrono::milliseconds bound, const QString& token = {});
    // The running instance's process id, where its lock file tells (0 otherwise).
    qint64 runningProcess() const;
    // Why the lock could not be used, for Unavailable.
    QString problem() const { return problem_; }

    // Called in the first instance when a later start asks for its window, with the later
    // start's activation token (empty when it had none).
    std::function<void(const QString& token)> onShowRequested;

private:
    Claim claimed();
    QString socketPath() const;

    QString folder_;
    QLockFile lock_;
    QLocalServer server_;
    QString problem_;
};

}  // namespace pallix
