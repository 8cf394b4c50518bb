#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "HostileFiles.h"
#include "QtPrinters.h"
#include "platform/RegularFile.h"

namespace pallix::test {
namespace {

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class RegularFileTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

// Only a regular file, or a link to one, is read; nothing else is waited on or read from.
TEST_F(RegularFileTest, ReadsOnlyRegularFilesAndNeverWaits) {
    put(path("plain"), "hello\r\n");
    ASSERT_TRUE(QFile::link(path("plain"), path("link-to-plain")));
    ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling")));
    const HangGuard guard(30);

    const FileRead plain = readRegularFile(path("link-to-plain"), 100);
    EXPECT_EQ(plain.state, FileRead::State::Read);
    EXPECT_EQ(plain.bytes, "hello\r\n");
    EXPECT_EQ(readRegularFile(path("plain"), 3).bytes, "hel");  // to the bound
    EXPECT_EQ(readRegularFile(path("missing"), 100).state, FileRead::State::Missing);
    EXPECT_EQ(readRegularFile(path("dangling"), 100).state, FileRead::State::Missing);

    for (Hostile kind : kHostileKinds) {
        SCOPED_TRACE(nameOf(kind));
        ASSERT_TRUE(makeHostile(path("hostile"), kind));
        const FileRead read = readRegularFile(path("hostile"), 1 << 20);
        if (kind == Hostile::Huge) {
            EXPECT_EQ(read.state, FileRead::State::Read);
            EXPECT_EQ(read.bytes.size(), 1 << 20);
            continue;
        }
        EXPECT_EQ(read.state, FileRead::State::Unreadable);
        EXPECT_TRUE(read.bytes.isEmpty());
        EXPECT_FALSE(read.reason.isEmpty());
        EXPECT_EQ(read.reason.contains(u"folder"), kind == Hostile::Folder)
            << read.reason.toStdString();
    }
}

// A whole-file write refuses to replace anything but a regular file: a temporary file renamed
// over a pipe (or a device, for a program run as root) would replace it.
TEST_F(RegularFileTest, WholeFileWriteReplacesOnlyRegularFiles) {
    const HangGuard guard(30);
    EXPECT_EQ(writeWholeFile(path("new"), "one"), QString());
    EXPECT_EQ(contentsOf(path("new")), "one");
    ASSERT_TRUE(QFile::link(path("new"), path("link")));
    EXPECT_EQ(writeWholeFile(path("link"), "two"), QString());  // the link's target is replaced
    EXPECT_TRUE(QFileInfo(path("link")).isSymLink());
    EXPECT_EQ(contentsOf(path("new")), "two");

    ASSERT_TRUE(makeHostile(path("pipe"), Hostile::Fifo));
    ASSERT_TRUE(QFile::link(path("pipe"), path("link-to-pipe")));
    ASSERT_TRUE(makeHostile(path("folder"), Hostile::Folder));
    for (const char* name : {"pipe", "link-to-pipe", "folder"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(writeWholeFile(path(name), "three").isEmpty());
    }
    EXPECT_FALSE(QFileInfo(path("pipe")).isFile());
    EXPECT_TRUE(QFileInfo(path("folder")).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4)
        << "no temporary files left";
}

// Appending (the simulator's log) never waits for a reader of a pipe, and makes a missing file.
TEST_F(RegularFileTest, AppendsOnlyToRegularFiles) {
    const HangGuard guard(30);
    EXPECT_EQ(appendToRegularFile(path("log"), "a\n"), QString());
    EXPECT_EQ(appendToRegularFile(path("log"), "b\n"), QString());
    EXPECT_EQ(contentsOf(path("log")), "a\nb\n");
    ASSERT_TRUE(makeHostile(path("pipe"), Hostile::Fifo));
    EXPECT_FALSE(appendToRegularFile(path("pipe"), "c\n").isEmpty());
    ASSERT_TRUE(makeHostile(path("folder"), Hostile::Folder));
    EXPECT_FALSE(appendToRegularFile(path("folder"), "c\n").isEmpty());
}

// Past the file-size limit a write fails with a reason and leaves the old file, instead of the
// system ending the program.
TEST_F(RegularFileTest, WriteBeyondTheFileSizeLimitFailsAndKeepsTheOldFile) {
    keepRunningPastFileSizeLimit();
    put(path("saved"), "old");
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QString reason = writeWholeFile(path("saved"), QByteArray(1000, 'x'));
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(contentsOf(path("saved")), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

}  // namespace
}  // namespace pallix::test
