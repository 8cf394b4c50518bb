#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace pallix::test {

// Writes a shell script at `path` (making its folder) that, when started, writes its working
// folder into the file `record`. Returns whether the script was written.
inline bool writeFolderRecorder(const QString& path, const QString& record,
                                bool executable = true) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write("#!/bin/sh\npwd > \"" + record.toUtf8() + "\"\n");
    file.close();
    QFile::Permissions rights = QFile::ReadOwner | QFile::WriteOwner;
    if (executable) rights |= QFile::ExeOwner;
    return file.setPermissions(rights);
}

}  // namespace pallix::test
