#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "DesktopLaunch.h"
#include "UploaderProcess.h"

namespace pallix::test {
namespace {

using namespace std::chrono_literals;

const QString kShipped = QStringLiteral(PALLIX_SHIPPED_CONFIG);

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList shippedNames() {
    return QDir(kShipped).entryList(QDir::Files, QDir::Name);
}

// The installed program as a user starts it: from the staged install of install_stage (which
// has no config/ beside the executable), with a data folder of the test's.
class InstalledE2ETest : public ::testing::Test {
protected:
    QString userConfig() const { return uploader.configPath(); }

    // Starts the program with an automatic upload of `letter`, which ends it.
    void autoUpload(const QString& letter) {
        uploader.start({QStringLiteral("/A"), QStringLiteral("/P"), letter});
        ASSERT_TRUE(uploader.waitForExit(120s)) << uploader.log().join('\n').toStdString();
        EXPECT_EQ(uploader.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(uploader.exitCode(), 0) << uploader.output().toStdString();
    }

    UploaderProcess uploader{UploaderProcess::Installed{QStringLiteral(PALLIX_STAGED_PROGRAM)}};
};

TEST_F(InstalledE2ETest, SeedsTheDataFolderUploadsIntoItAndKeepsTheUsersChanges) {
    ASSERT_FALSE(QFileInfo::exists(uploader.folder()));
    autoUpload(QStringLiteral("A"));
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    EXPECT_EQ(QDir(userConfig()).entryList(QDir::Files, QDir::Name),
              shippedNames() << QStringLiteral("default.pxz"));
    for (const QString& name : shippedNames())
        EXPECT_EQ(contents(userConfig() + name), contents(kShipped + u'/' + name)) << name;
    EXPECT_EQ(contents(userConfig() + "default.pxz"), contents(kShipped + "/A.pxz"));

    // The user renames codeset B and loses C: a second start keeps B as it is and brings C back.
    QByteArray changed = contents(kShipped + "/B.pxz");
    ASSERT_TRUE(changed.startsWith("\"PC GAMES\""));
    changed.replace(0, 10, "\"MY GAMES\"");
    ASSERT_TRUE(writeFile(userConfig() + "B.pxz", changed));
    ASSERT_TRUE(QFile::remove(userConfig() + "C.pxz"));
    autoUpload(QStringLiteral("B"));
    EXPECT_EQ(contents(userConfig() + "B.pxz"), changed);
    EXPECT_EQ(contents(userConfig() + "default.pxz"), changed) << "the user's B was uploaded";
    EXPECT_EQ(contents(userConfig() + "C.pxz"), contents(kShipped + "/C.pxz"));
}

// A mode switch writes the settings into the data folder and registers the installed program's
// own path (not the data folder's) for the log-on start.
TEST_F(InstalledE2ETest, ASwitchWritesTheSettingsThereAndRegistersTheInstalledProgram) {
    QDir().mkpath(uploader.workFolder() + QStringLiteral("/xdg"));
    const QString entry =
        uploader.workFolder() + QStringLiteral("/xdg/autostart/Pallix Uploader 3.0.desktop");
    uploader.start();
    ASSERT_TRUE(uploader.waitForLogEnding({"rx FE", "tx ok"}, 60s)) << uploader.log().join('\n');
    uploader.click(448 + 21, 60 + 21);   // letter C
    uploader.click(331 + 67, 414 + 10);  // the default-set switch
    ASSERT_TRUE(waitFor([&] { return QFile::exists(entry); }, 30s));
    EXPECT_TRUE(QFile::exists(uploader.folder() + QStringLiteral("/Pxul3.ini")));
    QString problem;
    EXPECT_EQ(execArguments(entry, &problem),
              (QStringList{uploader.program(), "/P", "C", "/A", "/L"}))
        << problem;
    uploader.click(508 + 59, 396 + 21);  // the exit image
    EXPECT_TRUE(uploader.waitForExit(30s));
}

// A data folder that cannot be made: one message before the window; once it is answered the
// program starts with the shipped codesets, read where they are installed, and runs on. The
// install is copied first: the test may run as root, who may write into it.
TEST(InstalledE2E, ADataFolderThatCannotBeMadeIsReportedAndTheProgramRunsOn) {
    const QDir staged = QFileInfo(QStringLiteral(PALLIX_STAGED_PROGRAM)).dir();
    QTemporaryDir prefix;
    const QDir bin(prefix.filePath(QStringLiteral(PALLIX_INSTALL_BINDIR)));
    const QDir shipped(QDir::cleanPath(bin.filePath(QStringLiteral(PALLIX_SHIPPED_FROM_BINDIR))) +
                       QStringLiteral("/config"));
    ASSERT_TRUE(QDir().mkpath(bin.path()) && QDir().mkpath(shipped.path()));
    ASSERT_TRUE(QFile::copy(staged.filePath(QStringLiteral("pallix-uploader")),
                            bin.filePath(QStringLiteral("pallix-uploader"))));
    for (const QString& name : shippedNames())
        ASSERT_TRUE(QFile::copy(kShipped + u'/' + name, shipped.filePath(name)));
    UploaderProcess uploader{
        UploaderProcess::Installed{bin.filePath(QStringLiteral("pallix-uploader"))}};

    QDir().mkpath(uploader.workFolder() + QStringLiteral("/data"));
    ASSERT_TRUE(writeFile(uploader.folder(), "in the way"));
    uploader.start();
    QString box;
    ASSERT_TRUE(waitFor(
        [&] {
            box = uploader.windowId();
            return !box.isEmpty();
        },
        60s));
    QThread::msleep(2000);  // longer than start-up takes without a window manager
    EXPECT_EQ(uploader.log(), QStringList()) << "the device waits for the message to be answered";
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(uploader.waitForLogEnding({"rx FE", "tx ok"}, 60s)) << uploader.log().join('\n');
    uploader.click(354 + 21, 60 + 21);   // letter A, read from the shipped codesets
    uploader.click(508 + 59, 396 + 21);  // the exit image
    ASSERT_TRUE(uploader.waitForExit(30s));
    EXPECT_EQ(uploader.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(uploader.exitCode(), 0);
    EXPECT_EQ(contents(uploader.folder()), QByteArray("in the way"));
}

}  // namespace
}  // namespace pallix::test
