#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>

#include "FolderRecorder.h"
#include "QtPrinters.h"
#include "platform/RegularFile.h"
#include "platform/Shell.h"

namespace pallix::test {
namespace {

// The real shell of this platform, starting small scripts in a temporary folder.
class ShellLinuxTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    void TearDown() override { QDir::setCurrent(startFolder); }

    // A script that writes its working folder into `ran` in the temporary folder.
    QString script(const QString& relativePath, bool executable = true) {
        const QString path = tmp.path() + u'/' + relativePath;
        EXPECT_TRUE(writeFolderRecorder(path, ran(), executable));
        return path;
    }
    QString ran() const { return tmp.path() + QStringLiteral("/ran"); }
    // The working folder that the script wrote, once it has run.
    QString ranIn() {
        if (!QTest::qWaitFor([&] { return QFileInfo(ran()).size() > 0; }, 30000)) return {};
        QFile file(ran());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).trimmed();
    }

    std::unique_ptr<Shell> shell = makeShell();
    QTemporaryDir tmp;
    QString startFolder = QDir::currentPath();
};

// A path with spaces and shell characters starts that one file, in the folder given.
TEST_F(ShellLinuxTest, StartsTheFileItselfInItsFolder) {
    const QString folder = tmp.path() + QStringLiteral("/my games; touch pwned/");
    const QString program = script(QStringLiteral("my games; touch pwned/run $(id) & me.sh"));
    const ShellResult result = shell->startProgram(program.toStdString(), folder.toStdString());
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(ranIn(), QDir(folder).canonicalPath());
    EXPECT_FALSE(QFile::exists(tmp.path() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("pwned")));
}

// The program keeps running past a file-size limit, but an application it starts begins with
// SIGXFSZ at its default: neither ignored nor blocked.
TEST_F(ShellLinuxTest, ALaunchedProgramStartsWithTheFileSizeSignalAtItsDefault) {
    keepRunningPastFileSizeLimit();
    QFile script(tmp.path() + QStringLiteral("/status.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The shell reads its own status with builtins alone: while it waits for a child (such as a
    // grep), a shell blocks every signal for a moment, which the child could see.
    script.write(
        "#!/bin/sh\nwhile read -r line; do\n  case $line in Sig[IB]*) echo \"$line\" ;; "
        "esac\ndone < /proc/$$/status > ran.part\nmv ran.part ran\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const ShellResult result =
        shell->startProgram(script.fileName().toStdString(), tmp.path().toStdString());
    ASSERT_TRUE(result.ok) << result.reason;
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(ran()).size() > 0; }, 30000));
    QFile status(ran());
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = status.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    constexpr quint64 kFileSizeBit = quint64(1) << (SIGXFSZ - 1);
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) continue;
        const quint64 mask = line.mid(line.indexOf(':') + 1).trimmed().toULongLong(nullptr, 16);
        EXPECT_EQ(mask & kFileSizeBit, 0U) << line.toStdString();
    }
}

// What cannot be started is reported with the system's error number and a reason.
TEST_F(ShellLinuxTest, ReportsWhatCannotBeStarted) {
    const QString notExecutable = script(QStringLiteral("plain.sh"), false);
    QFile text(tmp.path() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just words\n");
    text.close();
    text.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::string folder = tmp.path().toStdString();

    const struct {
        QString file;
        std::string folder;
        int error;
    } cases[] = {
        {notExecutable, folder, EACCES},
        {tmp.path() + QStringLiteral("/missing"), folder, ENOENT},
        {tmp.path(), folder, EISDIR},
        {text.fileName(), folder, ENOEXEC},
        {notExecutable, folder + "/no such folder", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " in " + c.folder);
        const ShellResult result = shell->startProgram(c.file.toStdString(), c.folder);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.systemError, c.error) << result.reason;
        EXPECT_FALSE(result.reason.empty());
    }
    EXPECT_FALSE(QFile::exists(ran()));
}

// A relative path names a file in the working folder, never one found on the PATH.
TEST_F(ShellLinuxTest, RelativePathIsTakenFromTheWorkingFolder) {
    const ShellResult missing = shell->startProgram("sh", tmp.path().toStdString());
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.systemError, ENOENT);

    script(QStringLiteral("here.sh"));
    const ShellResult here = shell->startProgram("here.sh", tmp.path().toStdString());
    ASSERT_TRUE(here.ok) << here.reason;
    EXPECT_EQ(ranIn(), QDir(tmp.path()).canonicalPath());
}

TEST_F(ShellLinuxTest, SetsTheCurrentFolder) {
    const QString folder = tmp.path() + QStringLiteral("/a b/");
    QDir().mkpath(folder);
    ASSERT_TRUE(shell->setCurrentFolder(folder.toStdString()).ok);
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(folder).canonicalPath());

    const ShellResult missing = shell->setCurrentFolder((folder + "missing/").toStdString());
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.systemError, ENOENT);
    EXPECT_EQ(missing.reason, "the folder does not exist");
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(folder).canonicalPath());
}

}  // namespace
}  // namespace pallix::test
