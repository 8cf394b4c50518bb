#include "RegularFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace pallix {

QByteArray readUpTo(QIODevice& device, qint64 limit) {
    constexpr qint64 kPiece = 64 * 1024;
    QByteArray bytes;
    while (bytes.size() < limit) {
        const QByteArray piece = device.read(std::min(limit - bytes.size(), kPiece));
        if (piece.isEmpty()) break;
        bytes += piece;
    }
    return bytes;
}

QString notAFileReason(bool folder) {
    return folder ? QStringLiteral("it is a folder, not a file")
                  : QStringLiteral("it is not an ordinary file (a pipe, device or socket)");
}

FileRead readOpenFile(QFile& file, qint64 limit) {
    QByteArray bytes = readUpTo(file, limit);
    if (file.error() != QFileDevice::NoError)
        return {FileRead::State::Unreadable, {}, file.errorString()};
    return {FileRead::State::Read, std::move(bytes), {}};
}

QString specialFileReason(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || info.isFile()) return {};
    return notAFileReason(info.isDir());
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

}  // namespace pallix
