#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "AsUser.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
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
// an unwritable portable folder is: its codesets are read, and saving says why it fails. As an
// ordinary user: root may write into any folder.
TEST_F(ProgramFolderTest, AReadOnlyDataFolderIsReportedAndStillRead) {
    const AsOrdinaryUser user(tmp.path().toStdString());
    ASSERT_TRUE(user.ok()) << user.problem();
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

// Shipped codesets that cannot be read are named in the problem, with the reason; the others are
// copied, and the data folder is the program's folder all the same.
TEST_F(ProgramFolderTest, ShippedCodesetsThatCannotBeReadAreNamed) {
    const struct {
        const char* what;
        std::function<bool(const QString&)> spoil;
        bool asRoot;  // whether root, who reads any file, sees it too
    } cases[] = {
        {"no right to read it",
         [](const QString& file) { return QFile::setPermissions(file, QFileDevice::WriteOwner); },
         false},
        {"a link that leads nowhere",
         [](const QString& file) {
             return QFile::remove(file) && QFile::link(file + QStringLiteral(".gone"), file);
         },
         true},
        {"a named pipe",
         [](const QString& file) {
             return QFile::remove(file) && mkfifo(QFile::encodeName(file).constData(), 0644) == 0;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.asRoot && geteuid() == 0) continue;
        QDir(dataFolder()).removeRecursively();
        QFile::remove(shippedFile(QStringLiteral("A.pxz")));
        ASSERT_TRUE(writeFile(shippedFile(QStringLiteral("A.pxz")), "shipped A.pxz"));
        ASSERT_TRUE(c.spoil(shippedFile(QStringLiteral("A.pxz"))));

        const ProgramLayout layout = chooseProgramFolder(bin(), dataHome());
        EXPECT_EQ(layout.folder, dataFolder());
        EXPECT_TRUE(layout.problem.contains(QStringLiteral("A.pxz ("))) << layout.problem;
        EXPECT_TRUE(layout.problem.contains(shipped() + QStringLiteral("/config")))
            << layout.problem;
        EXPECT_EQ(QDir(dataFolder() + QStringLiteral("/config")).entryList(QDir::Files),
                  (QStringList{"B.pxz", "O.pxz"}));
    }
}

// An executable copied without the install's shared folder: the missing shipped codesets are
// reported, naming their folder; the user's folder is made and used.
TEST_F(ProgramFolderTest, MissingShippedCodesetsAreReported) {
    ASSERT_TRUE(QDir(shipped()).removeRecursively());
    const ProgramLayout layout = chooseProgramFolder(bin(), dataHome());
    EXPECT_EQ(layout.folder, dataFolder());
    EXPECT_TRUE(layout.problem.contains(shipped() + QStringLiteral("/config"))) << layout.problem;
    EXPECT_TRUE(layout.problem.contains(QStringLiteral("does not exist"))) << layout.problem;
}

// The folders made for the user's data are the user's alone, as the XDG rules ask; folders that
// were there stay as they were.
TEST_F(ProgramFolderTest, FoldersAreMadeForTheUserAlone) {
    const QString home = tmp.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QFile::setPermissions(
        home, QFile::permissions(home) | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QFileDevice::Permissions homeRights = QFile::permissions(home);
    const ProgramLayout layout = chooseProgramFolder(bin(), home + QStringLiteral("/.local/share"));
    EXPECT_EQ(layout.problem, QString());
    const auto own = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                     QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    for (const char* folder : {"/.local", "/.local/share", "/.local/share/pallix-uploader",
                               "/.local/share/pallix-uploader/config"}) {
        EXPECT_EQ(QFile::permissions(home + QString::fromLatin1(folder)), own) << folder;
    }
    EXPECT_EQ(QFile::permissions(home), homeRights);
}

// Several starts at once in a fresh data folder each find it complete, with no problem to tell:
// a file that another start has just put in place counts as copied.
TEST_F(ProgramFolderTest, StartsAtOnceAllFindTheFolderSeeded) {
    for (int name = 0; name < 40; ++name)
        ASSERT_TRUE(writeFile(shippedFile(QStringLiteral("X%1.pxz").arg(name)), "shipped"));
    for (int round = 0; round < 10; ++round) {
        const QString home = tmp.filePath(QStringLiteral("home%1").arg(round));
        std::vector<ProgramLayout> layouts(3);
        std::vector<std::thread> starts;
        for (ProgramLayout& layout : layouts)
            starts.emplace_back([&] { layout = chooseProgramFolder(bin(), home); });
        for (std::thread& start : starts) start.join();
        for (const ProgramLayout& layout : layouts) EXPECT_EQ(layout.problem, QString()) << round;
        EXPECT_EQ(
            QDir(home + QStringLiteral("/pallix-uploader/config")).entryList(QDir::Files).size(),
            43);
    }
}

// The data folder follows the XDG rules: XDG_DATA_HOME when it is absolute, else
// ~/.local/share of a HOME that exists; without either there is none (not "/.local/share").
TEST_F(ProgramFolderTest, TheUsersDataFolderComesFromTheEnvironment) {
    const QString home = tmp.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    const struct {
        std::optional<QString> xdg, home;
        QString expected;
    } cases[] = {
        {QStringLiteral("/data/here"), home, QStringLiteral("/data/here")},
        {QStringLiteral("relative"), home, home + QStringLiteral("/.local/share")},
        {std::nullopt, home, home + QStringLiteral("/.local/share")},
        {QString(), home + QStringLiteral("/"), home + QStringLiteral("/.local/share")},
        {std::nullopt, std::nullopt, QString()},
        {std::nullopt, QString(), QString()},
        {std::nullopt, QStringLiteral("relative/home"), QString()},
        {std::nullopt, tmp.filePath(QStringLiteral("no-such-home")), QString()},
    };
    for (const auto& c : cases) {
        const auto set = [](const char* name, const std::optional<QString>& value) {
            if (value)
                qputenv(name, value->toUtf8());
            else
                qunsetenv(name);
        };
        const ScopedEnv keepXdg("XDG_DATA_HOME", qgetenv("XDG_DATA_HOME"));
        const ScopedEnv keepHome("HOME", qgetenv("HOME"));
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(userDataHome(), c.expected) << c.xdg.value_or(QStringLiteral("(unset)")) << " "
                                              << c.home.value_or(QStringLiteral("(unset)"));
    }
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
