#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <csignal>

namespace pallix::test {

// Ends the test process with a message when the code it guards has not returned within
// `seconds`: a hang then fails at once instead of running into the test runner's time-out.
class HangGuard {
public:
    explicit HangGuard(unsigned seconds) {
        previous_ = std::signal(SIGALRM, &hung);
        alarm(seconds);
    }
    ~HangGuard() {
        alarm(0);
        std::signal(SIGALRM, previous_);
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    static void hung(int) {
        static const char message[] = "\nHUNG: the guarded code did not return\n";
        [[maybe_unused]] const ssize_t written = write(2, message, sizeof message - 1);
        _exit(1);
    }
    void (*previous_)(int) = nullptr;
};

// Kinds of things found where a file of the program belongs.
enum class Hostile { Fifo, Folder, LinkToDevZero, Huge };

inline const char* nameOf(Hostile kind) {
    switch (kind) {
        case Hostile::Fifo:
            return "a named pipe with no writer";
        case Hostile::Folder:
            return "a folder";
        case Hostile::LinkToDevZero:
            return "a link to /dev/zero";
        case Hostile::Huge:
            return "a 300 MB file";
    }
    return "?";
}

// Puts `kind` at `path`, replacing whatever was there. The huge file is sparse.
inline bool makeHostile(const QString& path, Hostile kind) {
    QFile::remove(path);
    QDir(path).removeRecursively();
    switch (kind) {
        case Hostile::Fifo:
            return mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
        case Hostile::Folder:
            return QDir().mkpath(path);
        case Hostile::LinkToDevZero:
            return QFile::link(QStringLiteral("/dev/zero"), path);
        case Hostile::Huge: {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.resize(300 << 20);
        }
    }
    return false;
}

inline constexpr Hostile kHostileKinds[] = {Hostile::Fifo, Hostile::Folder, Hostile::LinkToDevZero,
                                            Hostile::Huge};

// Whether /dev/zero is still the device it was: no test may replace it.
inline bool devZeroIntact() {
    struct stat info {};
    return ::stat("/dev/zero", &info) == 0 && S_ISCHR(info.st_mode);
}

}  // namespace pallix::test
