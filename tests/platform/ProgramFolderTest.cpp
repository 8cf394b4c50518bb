#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "QtPrinters.h"
#include "platform/ProgramFolder.h"

namespace pallix::test {
namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An installed program in a temporary prefix, with three shipped codesets, and a user's data
// folder ($XDG_DATA_HOME) beside it.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(bin()));
        ASSERT_TRUE(QDir().mkpath(shipped() + QStringLiteral("/config")));
        for (const char* name : {"A.pxz", "B.pxz", "O.pxz"})
            ASSERT_TRUE(
                writeFile(shippedFile(QString::fromLatin1(name)), QByteArray("shipped ") + name));
    }

    QString bin() const { return tmp.filePath(QStringLiteral("prefix/bin")); }
    QString shipped() const {
        return QDir::cleanPath(bin() + QStringLiteral("/" PALLIX_SHIPPED_FROM_BINDIR));
    }
    QString shippedFile(const QString& name) const {
        return shipped() + QStringLiteral("/config/") + name;
    }
    QString dataHome() const { return tmp.filePath(QStringLiteral("data")); }
    QString dataFolder() const { return dataHome() + QStringLiteral("/pallix-uploader"); }
    QString userFile(const QString& name) const {
        return dataFolder() + QStringLiteral("/config/") + name;
    }

    QTemporaryDir tmp;
};

TEST_F(ProgramFolderTest, AConfigFolderBesideTheExecutableMakesItsFolderTheProgramsFolder) {
    ASSERT_TRUE(QDir().mkpath(bin() + QStringLiteral("/config")));
    const ProgramLayout layout = chooseProgramFolder(bin(), dataHome());
    EXPECT_EQ(layout.folder, bin());
    EXPECT_FALSE(layout.installed);
    EXPECT_EQ(layout.problem, QString());
    EXPECT_FALSE(QFileInfo::exists(dataHome()))
        << "a portable program leaves the data folder alone";
}

TEST_F(ProgramFolderTest, AnInstalledProgramMakesAndSeedsTheUsersDataFolder) {
    const ProgramLayout layout = chooseProgramFolder(bin(), dataHome());
    EXPECT_EQ(layout.folder, dataFolder());
    EXPECT_TRUE(layout.installed);
    EXPECT_EQ(layout.problem, QString());
    EXPECT_EQ(QDir(dataFolder() + QStringLiteral("/config")).entryList(QDir::Files),
              (QStringList{"A.pxz", "B.pxz", "O.pxz"}));
    EXPECT_EQ(readFile(userFile(QStringLiteral("B.pxz"))), QByteArray("shipped B.pxz"));
}

// Only missing names are copied: a changed file, and a name taken by a link that leads nowhere,
// stay as the user left them.
TEST_F(ProgramFolderTest, AUsersFilesAreNeverOverwritten) {
    ASSERT_TRUE(QDir().mkpath(dataFolder() + QStringLiteral("/config")));
    ASSERT_TRUE(writeFile(userFile(QStringLiteral("A.pxz")), "mine"));
    ASSERT_TRUE(
        QFile::link(tmp.filePath(QStringLiteral("gone")), userFile(QStringLiteral("O.pxz"))));

    const ProgramLayout layout = chooseProgramFolder(bin(), dataHome());
    EXPECT_EQ(layout.problem, QString());
    EXPECT_EQ(readFile(userFile(QStringLiteral("A.pxz"))), QByteArray("mine"));
    EXPECT_EQ(readFile(userFile(QStringLiteral("B.pxz"))), QByteArray("shipped B.pxz"));
    EXPECT_TRUE(QFileInfo(userFile(QStringLiteral("O.pxz"))).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("gone"))));
}

// Installed files are often read-only; the user's copy may be edited and saved all the same.
TEST_F(ProgramFolderTest, TheUsersCopyOfAReadOnlyShippedFileIsWritable) {
    ASSERT_TRUE(QFile::setPermissions(
        shippedFile(QStringLiteral("A.pxz")),
        QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    chooseProgramFolder(bin(), dataHome());
    EXPECT_TRUE(QFile::permissions(userFile(QStringLiteral("A.pxz"))) & QFileDevice::WriteOwner);
}

// A data folder that cannot be made (its name is taken by a file, which stops root as well) is
// reported once, naming it; the shipped codesets are then read where they lie.
TEST_F(ProgramFolderTest, ADataFolderThatCannotBeMadeIsReportedAndTheShippedSetsAreRead) {
    ASSERT_TRUE(QDir().mkpath(dataHome()));
    ASSERT_TRUE(writeFile(dataFolder(), "a file, not a folder"));

    const ProgramLayout layout = chooseProgramFolder(bin(), dataHome());
    EXPECT_EQ(layout.folder, shipped());
    EXPECT_TRUE(layout.installed);
    EXPECT_TRUE(layout.problem.contains(dataFolder())) << layout.problem;
    EXPECT_TRUE(layout.problem.contains(QStringLiteral("could not be made"))) << layout.problem;
    EXPECT_EQ(readFile(dataFolder()), QByteArray("a file, not a folder"));
}

// A data folder that exists but may not be written to is the program's folder all the same, as
// an unwritable portable folder is: its codesets are read, and saving says why it fails.
TEST_F(ProgramFolderTest, AReadOnlyDataFolderIsReportedAndStillRead) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
    ASSERT_TRUE(QDir().mkpath(dataFolder() + QStringLiteral("/config")));
    ASSERT_TRUE(writeFile(userFile(QStringLiteral("A.pxz")), "mine"));
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    ASSERT_TRUE(QFile::setPermissions(dataFolder() + QStringLiteral("/config"), readOnly));
    ASSERT_TRUE(QFile::setPermissions(dataFolder(), readOnly));

    const ProgramLayout layout = chooseProgramFolder(bin(), dataHome());
    EXPECT_EQ(layout.folder, dataFolder());
    EXPECT_TRUE(layout.problem.contains(dataFolder())) << layout.problem;
    EXPECT_TRUE(layout.problem.contains(QStringLiteral("cannot be written"))) << layout.problem;
    const auto writable = readOnly | QFileDevice::WriteOwner;
    QFile::setPermissions(dataFolder(), writable);
    QFile::setPermissions(dataFolder() + QStringLiteral("/config"), writable);
}

TEST_F(ProgramFolderTest, WithoutAnAbsoluteDataFolderTheShippedSetsAreRead) {
    for (const QString& home : {QString(), QStringLiteral("relative/data")}) {
        const ProgramLayout layout = chooseProgramFolder(bin(), home);
        EXPECT_EQ(layout.folder, shipped()) << home;
        EXPECT_TRUE(layout.problem.contains(QStringLiteral("XDG_DATA_HOME"))) << home;
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative")));
}

}  // namespace
}  // namespace pallix::test
