#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <deque>
#include <utility>

#include "RegularFile.h"

namespace pallix {
namespace {

// Why a file of this kind is not read, or an empty text for a regular file.
QString refusal(mode_t mode) {
    return S_ISREG(mode) ? QString() : notAFileReason(S_ISDIR(mode));
}

// The reason for a failed call of the system's, from its error number.
QString systemReason(int error) {
    if (error == EFBIG)
        return QStringLiteral(
            "the file would be larger than the file-size limit (ulimit -f) allows");
    return qt_error_string(error);
}

// Opens `path` for reading without waiting on a pipe or device, and without making it the
// controlling terminal. Kinds other than a regular file are turned away before the open where they
// can be seen, so that opening a device has no effect on it, and again on the open file, in case
// the path was changed in between. Returns the descriptor, or -1 with the reason.
int openForReading(const QString& path, QString& reason, bool& missing) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) == 0) {
        reason = refusal(info.st_mode);
        if (!reason.isEmpty()) return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

// A file descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes it now; false, with errno set, when closing reported an error of a write.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_ = -1;
};

// The most links one path may lead through, as for the kernel.
constexpr int kMostLinks = 40;

// A sticky folder that everybody may write to, such as /tmp: the rules of the kernel's
// fs.protected_symlinks and fs.protected_regular guard what lies in one.
bool isSharedFolder(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// Whether a thing in `folder` belongs to someone this process must not trust there: in a shared
// folder, what belongs neither to this process's user nor to the folder's owner. A link of such a
// user is never followed and such a file never replaced, as the kernel has it with
// fs.protected_symlinks and fs.protected_regular on, whatever this system's setting is (root
// included): anyone may plant a link in /tmp.
bool isStrangers(const struct stat& folder, const struct stat& thing) {
    return isSharedFolder(folder) && thing.st_uid != ::geteuid() && thing.st_uid != folder.st_uid;
}

// The place where a file is written: a folder held open and a name in it.
struct Place {
    Descriptor folder;
    QByteArray name;
    bool exists = false;  // a regular file (or, not followed, a link) is there now (`info`)
    struct stat info {};
    QString reason;  // empty when found
};

Place failed(QString reason) {
    Place place;
    place.reason = std::move(reason);
    return place;
}

// The parts of a path between its slashes. A path that ends in a slash ends in an empty part,
// which names a folder.
std::deque<QByteArray> partsOf(const QByteArray& path) {
    std::deque<QByteArray> parts;
    for (const QByteArray& part : path.split('/')) parts.push_back(part);
    if (!path.isEmpty() && path.front() == '/') parts.pop_front();
    return parts;
}

// Finds where a write to `path` lands, one part of the path at a time with no link followed by
// the system: each link on the way (the last part's too, when `followLast`) is read and followed
// here, except where it belongs to a stranger in a shared folder (see isStrangers). Every folder
// on the way is held open, so that renaming or replacing the path's folders meanwhile leads
// nowhere else. The last part must be a regular file or free, and is not followed when
// `followLast` is false (a link there then counts as a file that exists).
Place findPlace(const QByteArray& path, bool followLast) {
    if (path.isEmpty()) return failed(qt_error_string(ENOENT));
    std::deque<QByteArray> parts = partsOf(path);
    Descriptor folder(::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    QByteArray walked = path.front() == '/' ? QByteArray("/") : QByteArray();
    int links = 0;
    while (folder.valid() && !parts.empty()) {
        const QByteArray part = std::move(parts.front());
        parts.pop_front();
        const bool last = parts.empty();
        if (part.isEmpty() || part == ".") {
            if (last) return failed(notAFileReason(true));
            continue;
        }
        struct stat info {};
        if (::fstatat(folder.get(), part.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !last) return failed(qt_error_string(errno));
            Place place;
            place.folder = std::move(folder);
            place.name = part;
            return place;
        }
        if (S_ISLNK(info.st_mode) && (followLast || !last)) {
            struct stat folderInfo {};
            if (::fstat(folder.get(), &folderInfo) != 0) return failed(qt_error_string(errno));
            if (isStrangers(folderInfo, info))
                return failed(QStringLiteral("%1 is a link that another user made in a shared "
                                             "folder, and such a link is never followed")
                                  .arg(QDir::cleanPath(QFile::decodeName(walked + part))));
            if (++links > kMostLinks) return failed(qt_error_string(ELOOP));
            QByteArray target(qsizetype(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
            const ssize_t length =
                ::readlinkat(folder.get(), part.constData(), target.data(), target.size());
            if (length < 0) return failed(qt_error_string(errno));
            if (length == 0 || length >= target.size()) return failed(qt_error_string(ENOENT));
            target.truncate(length);
            if (target.front() == '/') {
                folder = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                walked = "/";
            }
            std::deque<QByteArray> more = partsOf(target);
            parts.insert(parts.begin(), more.begin(), more.end());
            continue;
        }
        if (last) {
            if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
                return failed(refusal(info.st_mode));
            Place place;
            place.folder = std::move(folder);
            place.name = part;
            place.exists = true;
            place.info = info;
            return place;
        }
        if (!S_ISDIR(info.st_mode)) return failed(qt_error_string(ENOTDIR));
        folder = Descriptor(::openat(folder.get(), part.constData(),
                                     O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        walked += part + '/';
    }
    if (!folder.valid()) return failed(qt_error_string(errno));
    return failed(notAFileReason(true));
}

// Writes all of `bytes` to `fd`; false, with errno set, when a write fails.
bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// A name for a temporary file in the folder of the file it becomes: a short fixed prefix and eight
// random letters or digits, so that it stays within the longest name the folder takes, whatever
// the length of the file's own name.
QByteArray temporaryName() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray temporary = ".pallix-";
    for (int i = 0; i < 8; ++i)
        temporary += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
    return temporary;
}

// Gives the file open as `fd` the owner and group of `old` where the system allows it. Only root
// may give a file away: a writer who may not keep the owner keeps the group alone where it belongs
// to that group, and where it does not, the file stays in the writer's group, as with cp -p.
// Returns whether the group was kept.
bool keepOwner(int fd, const struct stat& old) {
    struct stat made {};
    if (::fstat(fd, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid)
        return true;
    return ::fchown(fd, old.st_uid, old.st_gid) == 0 || ::fchown(fd, uid_t(-1), old.st_gid) == 0;
}

enum class Replace { Always, Never };

// Writes `bytes` into a new temporary file beside `place`'s name and puts it in that name's
// place: over what is there, or only where the name is still free (else the state is Exists).
// The old file's rights, and where allowed its owner, go over to the new one.
FileWrite putInPlace(const Place& place, const QByteArray& bytes, Replace replace) {
    const int folder = place.folder.get();
    QByteArray temporary;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temporary = temporaryName();
        // Private while it is written; an existing file's rights are set once it is whole.
        file = Descriptor(::openat(folder, temporary.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   place.exists ? 0600 : 0666));
        if (!file.valid() && errno != EEXIST) break;
    }
    if (!file.valid()) return {FileWrite::State::Failed, systemReason(errno)};
    bool done = writeAll(file.get(), bytes) && ::fdatasync(file.get()) == 0;
    if (done && place.exists) {
        // The owner first, as changing it clears some rights.
        keepOwner(file.get(), place.info);
        done = ::fchmod(file.get(), place.info.st_mode & 0777) == 0;
    }
    if (done) done = file.close();
    if (done) {
        if (replace == Replace::Always) {
            done = ::renameat(folder, temporary.constData(), folder, place.name.constData()) == 0;
        } else {
            done = ::renameat2(folder, temporary.constData(), folder, place.name.constData(),
                               RENAME_NOREPLACE) == 0;
            if (!done && (errno == EINVAL || errno == ENOSYS)) {
                // A file system that cannot rename without replacing: a second name for the
                // file, which fails all the same where the name is taken.
                done =
                    ::linkat(folder, temporary.constData(), folder, place.name.constData(), 0) == 0;
                if (done) ::unlinkat(folder, temporary.constData(), 0);
            }
        }
    }
    if (done) return {};
    const int error = errno;
    ::unlinkat(folder, temporary.constData(), 0);
    if (error == EEXIST && replace == Replace::Never) return {FileWrite::State::Exists, {}};
    return {FileWrite::State::Failed, systemReason(error)};
}

QString strangersFileReason() {
    return QStringLiteral(
        "it is another user's file in a shared folder, which only its owner may change");
}

// Why the file at `place` is not to be changed: the place was not found, or the file is another
// user's in a shared folder (see isStrangers). Empty when it may be.
QString refusalToChange(const Place& place) {
    if (!place.reason.isEmpty()) return place.reason;
    if (!place.exists) return {};
    struct stat folder {};
    if (::fstat(place.folder.get(), &folder) != 0) return qt_error_string(errno);
    if (isStrangers(folder, place.info)) return strangersFileReason();
    return {};
}

}  // namespace

FileRead readRegularFile(const QString& path, qint64 limit) {
    QString reason;
    bool missing = false;
    const int fd = openForReading(path, reason, missing);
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

QString writeWholeFile(const QString& path, const QByteArray& bytes) {
    const Place place = findPlace(QFile::encodeName(path), true);
    if (QString why = refusalToChange(place); !why.isEmpty()) return why;
    // Replacing a file takes the right to write into it.
    if (place.exists && ::faccessat(place.folder.get(), place.name.constData(), W_OK,
                                    AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return qt_error_string(errno);
    return putInPlace(place, bytes, Replace::Always).reason;
}

FileWrite writeNewFile(const QString& path, const QByteArray& bytes) {
    const Place place = findPlace(QFile::encodeName(path), false);
    if (!place.reason.isEmpty()) return {FileWrite::State::Failed, place.reason};
    if (place.exists) return {FileWrite::State::Exists, {}};
    return putInPlace(place, bytes, Replace::Never);
}

void keepRunningPastFileSizeLimit() {
    // Caught, not ignored: the write then fails with EFBIG all the same, and a program started
    // from here (a launched application, a tool) begins with the signal's default, as a
    // caught signal is reset on exec while an ignored one would stay ignored there.
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
}

QString appendToRegularFile(const QString& path, const QByteArray& bytes,
                            const std::function<void()>& betweenCheckAndOpen) {
    const QByteArray name = QFile::encodeName(path);
    // Another program may make, remove or replace the file between the look at the path and the
    // open: the path is then looked at again, a few times.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const Place place = findPlace(name, true);
        if (QString why = refusalToChange(place); !why.isEmpty()) return why;
        if (betweenCheckAndOpen) betweenCheckAndOpen();
        // A missing file is made only where the name is still free.
        Descriptor fd(::openat(place.folder.get(), place.name.constData(),
                               O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                                   O_CLOEXEC | (place.exists ? 0 : O_CREAT | O_EXCL),
                               0666));
        if (!fd.valid() && (errno == EEXIST || errno == ENOENT || errno == ELOOP)) continue;
        if (!fd.valid()) return systemReason(errno);
        // What was opened, which may have been put there in the meantime: never a pipe or a
        // device, and never another user's file in a shared folder.
        struct stat info {};
        struct stat folder {};
        if (::fstat(fd.get(), &info) != 0 || ::fstat(place.folder.get(), &folder) != 0)
            return qt_error_string(errno);
        if (QString why = refusal(info.st_mode); !why.isEmpty()) return why;
        if (isStrangers(folder, info)) return strangersFileReason();
        if (!writeAll(fd.get(), bytes)) return systemReason(errno);
        if (!fd.close()) return systemReason(errno);
        return {};
    }
    return QStringLiteral("another program kept changing it while it was opened");
}

}  // namespace pallix
