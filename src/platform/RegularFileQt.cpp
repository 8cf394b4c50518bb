#include <QFile>
#include <QFileInfo>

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

// Windows has no file-size signal: a write beyond a quota fails with an error.
void keepRunningPastFileSizeLimit() {}

QString appendToRegularFile(const QString& path, const QByteArray& bytes) {
    if (QString why = specialFileReason(path); !why.isEmpty()) return why;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush()) return file.errorString();
    return {};
}

}  // namespace pallix
