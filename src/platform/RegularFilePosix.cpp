#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "RegularFile.h"

namespace pallix {
namespace {

// Why a file of this kind is not read, or an empty text for a regular file.
QString refusal(mode_t mode) {
    return S_ISREG(mode) ? QString() : notAFileReason(S_ISDIR(mode));
}

// Opens `path` without waiting on a pipe or device, and without making it the controlling
// terminal. Kinds other than a regular file are turned away before the open where they can be
// seen, so that opening a device has no effect on it, and again on the open file, in case the
// path was changed in between. Returns the descriptor, or -1 with the reason.
int openRegular(const QString& path, int flags, QString& reason, bool& missing) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) == 0) {
        reason = refusal(info.st_mode);
        if (!reason.isEmpty()) return -1;
    }
    const int fd = ::open(name.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        missing = error == ENOENT;
        reason = qt_error_string(error);
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        reason = qt_error_string(errno);
    } else {
        reason = refusal(info.st_mode);
    }
    if (!reason.isEmpty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

FileRead readRegularFile(const QString& path, qint64 limit) {
    QString reason;
    bool missing = false;
    const int fd = openRegular(path, O_RDONLY, reason, missing);
    if (fd < 0) {
        if (missing) return {FileRead::State::Missing, {}, {}};
        return {FileRead::State::Unreadable, {}, reason};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {FileRead::State::Unreadable, {}, file.errorString()};
    }
    return readOpenFile(file, limit);
}

void keepRunningPastFileSizeLimit() {
    ::signal(SIGXFSZ, SIG_IGN);
}

QString appendToRegularFile(const QString& path, const QByteArray& bytes) {
    QString reason;
    bool missing = false;
    const int fd = openRegular(path, O_WRONLY | O_APPEND | O_CREAT, reason, missing);
    if (fd < 0) return reason;
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) return file.errorString();
    return {};
}

}  // namespace pallix
