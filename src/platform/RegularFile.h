#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <functional>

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

// What writing a file gave.
struct FileWrite {
    enum class State { Written, Exists, Failed };
    State state = State::Written;
    QString reason;  // Failed: why, in words that fit after "could not be written to PATH: "
};

// Writes `bytes` as the whole new content of `path`, through a temporary file beside the file it
// replaces, put in its place only when complete and flushed: a failed write leaves the old file as
// it was, and the new one keeps the old one's rights and, where the system allows, its owner and
// group (a writer who may not keep the owner keeps the group where it is a member of it). The
// temporary file's name is short, so that any name the folder takes can be written.
//
// What is written is what the system would let this user write, and no more (root included):
// - a link is followed, and its target replaced, except a link that another user made in a
//   shared folder such as /tmp (sticky and writable by all) and that the folder's owner did not
//   make: such a link is refused wherever it lies on the path, as the kernel refuses it with
//   fs.protected_symlinks, whatever this system's setting;
// - in such a folder, another user's file is not replaced either (fs.protected_regular);
// - a path naming a folder, a pipe, a device or a socket, or a link to one, is refused; a file
//   that this user may not write is not replaced.
// Returns an empty text when written, else the reason.
QString writeWholeFile(const QString& path, const QByteArray& bytes);

// Writes `bytes` as a new file at `path` by the same rules, only where the name is free: a name
// taken by anything, even by a link that leads nowhere, or taken by another program while this
// one writes, is left as it is (Exists).
FileWrite writeNewFile(const QString& path, const QByteArray& bytes);

// Makes a write beyond the process's file-size limit fail with an error, which the writers
// report, instead of ending the program in the middle of it. Programs started from this one
// keep the signal's default.
void keepRunningPastFileSizeLimit();

// Appends `bytes` to a regular file, making it when missing, by the rules of writeWholeFile;
// anything else is refused without waiting on it. A file is made only where none is there when
// it is made, and the file opened is looked at again: one that another program put there after
// the path was looked at is never written into where it would have been refused. Returns an
// empty text when written, else the reason. `betweenCheckAndOpen` runs after the path was looked
// at and before the file is opened, each time: the tests' way to change the folder at that moment.
QString appendToRegularFile(const QString& path, const QByteArray& bytes,
                            const std::function<void()>& betweenCheckAndOpen = {});

}  // namespace pallix
