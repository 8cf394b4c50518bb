#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

namespace pallix {

// What reading a file gave.
struct FileRead {
    enum class State { Read, Missing, Unreadable };
    State state = State::Read;
    QByteArray bytes;  // Read: at most the limit's number of bytes from the start of the file
    QString reason;    // Unreadable: why, in words that fit after "could not be read: "
};

// Reads a file that the program keeps or is pointed to, up to `limit` bytes. Only a regular file
// (or a link to one) is read: a folder, a pipe, a device or a socket is refused without waiting
// on it, so that a stray special file can neither hang the program nor feed it endless data.
FileRead readRegularFile(const QString& path, qint64 limit);

// At most `limit` bytes from an open device, read in pieces, so that a small file costs no
// buffer of the bound's size.
QByteArray readUpTo(QIODevice& device, qint64 limit);

// Why something that is not a regular file is not read or replaced: a folder, or a pipe, a device
// or a socket.
QString notAFileReason(bool folder);

// What reading a file opened for reading gives, to `limit` bytes.
FileRead readOpenFile(QFile& file, qint64 limit);

// Why `path` is no file that the program may replace: what it names (after links) is a folder, a
// pipe, a device or a socket. Empty when it is missing or a regular file.
QString specialFileReason(const QString& path);

// Writes `bytes` as the whole new content of `path`, through a temporary file beside it that
// replaces it only when complete and flushed: a failed write leaves the old file as it was. A
// path naming anything but a regular file is refused (a link is followed, and its target
// replaced). Returns an empty text when written, else the reason.
QString writeWholeFile(const QString& path, const QByteArray& bytes);

// Makes a write beyond the process's file-size limit fail with an error, which the writers
// report, instead of ending the program in the middle of it.
void keepRunningPastFileSizeLimit();

// Appends `bytes` to a regular file, making it when missing; anything else is refused without
// waiting on it. Returns an empty text when written, else the reason.
QString appendToRegularFile(const QString& path, const QByteArray& bytes);

}  // namespace pallix
