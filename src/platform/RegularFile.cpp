/*
 * Shared helpers for the platform file code: bounded reading of an open device in pieces, and the
 * wording used when a path names a folder or special file.
 */
#include "RegularFile.h"

#include <QFileInfo>
#include <algorithm>

namespace pallix {

QByteArray readUpTo(QIODevice& device, qint64 limit) {
    constexpr qint64 kPiece = 64 * 1024;
    QByteArray bytes;
    while (bytes.size() < limit) {
        // Each read asks for at most what is left: a 100 KiB limit reads 64 KiB, then 36 KiB.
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
    // A read error discards any bytes already read.
    if (file.error() != QFileDevice::NoError)
        return {FileRead::State::Unreadable, {}, file.errorString()};
    return {FileRead::State::Read, std::move(bytes), {}};
}

QString specialFileReason(const QString& path) {
    const QFileInfo info(path);
    // A missing path or a regular file gives an empty reason.
    if (!info.exists() || info.isFile()) return {};
    return notAFileReason(info.isDir());
}

}  // namespace pallix
