#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace pallix::test {

// A folder with a record file that the helper may write after it has left root.
class RecordFolder {
public:
    RecordFolder() {
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::WriteOther | QFileDevice::ExeOther);
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ReadOther | QFileDevice::WriteOther);
    }
    QString path() const { return dir_.path() + QStringLiteral("/record"); }
    // The recorded accesses, with consecutive repeats of the same read folded into one.
    QStringList folded() const {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("no record")};
        QStringList lines;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty() && (lines.isEmpty() || line.startsWith("out") ||
                                    lines.back() != QString::fromUtf8(line)))
                lines << QString::fromUtf8(line);
        return lines;
    }
    QStringList all() const {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("no record")};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir dir_;
};

}  // namespace pallix::test
