#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "RegularFile.h"

namespace pallix {

FileRead readRegularFile(const QString& path, qint64 limit) {
    const QFileInfo info(path);
    if (!info.exists()) return {FileRead::State::Missing, {}, {}};
    if (QString why = specialFileReason(path); !why.isEmpty())
        return {FileRead::State::Unreadable, {}, why};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {FileRead::State::Unreadable, {}, file.errorString()};
    return readOpenFile(file, limit);
}

QString writeWholeFile(const QString& path, const QByteArray& bytes) {
    // A temporary file renamed over a pipe or a device would replace it: such a path is refused.
    if (QString why = specialFileReason(path); !why.isEmpty()) return why;
    // The buffer is flushed and checked before the commit, because a commit does not see every
    // error of its own flush (a disk that fills up would leave a cut-off file in place of the
    // old one).
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) written = file.write(bytes) == bytes.size();
    if (written) written = file.flush();
    if (written) written = file.commit();
    if (written) return {};
    QString reason = file.errorString();
    file.cancelWriting();
    return reason;
}

// Written straight into the new name, which the open takes only while it is free.
FileWrite writeNewFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink()) return {FileWrite::State::Exists, {}};
        return {FileWrite::State::Failed, file.errorString()};
    }
    if (file.write(bytes) == bytes.size() && file.flush()) return {};
    const QString reason = file.errorString();
    file.remove();
    return {FileWrite::State::Failed, reason};
}

// Windows has no file-size signal: a write beyond a quota fails with an error.
void keepRunningPastFileSizeLimit() {}

QString appendToRegularFile(const QString& path, const QByteArray& bytes,
                            const std::function<void()>& betweenCheckAndOpen) {
    if (QString why = specialFileReason(path); !why.isEmpty()) return why;
    if (betweenCheckAndOpen) betweenCheckAndOpen();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush()) return file.errorString();
    return {};
}

}  // namespace pallix
