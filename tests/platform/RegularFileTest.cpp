#include <gtest/gtest.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

#include "AsUser.h"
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

// Everything under a folder, without following links: each entry's kind, rights, owner and
// content (or a link's target), by its path.
std::map<QString, QString> snapshot(const QString& root) {
    std::map<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) continue;
        QString what =
            QStringLiteral("%1 %2:%3 ").arg(info.st_mode, 0, 8).arg(info.st_uid).arg(info.st_gid);
        if (S_ISLNK(info.st_mode)) what += QFile::symLinkTarget(path);
        if (S_ISREG(info.st_mode)) what += QString::fromLatin1(contentsOf(path));
        entries[QDir(root).relativeFilePath(path)] = what;
    }
    return entries;
}

// Another user, and the right to make things theirs: only root has it.
constexpr uid_t kOtherUser = 65534;
bool canGiveAway() {
    return ::geteuid() == 0;
}

// Whether a case that makes things another user's is left out, which it is where this process
// cannot: it says so.
bool leftOut(const char* what, bool othersOwn) {
    if (!othersOwn || canGiveAway()) return false;
    std::cout << "[ SKIPPED  ] " << what << ": only root can make another user's file\n";
    return true;
}

bool giveAway(const QString& path) {
    return ::lchown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser) == 0;
}

// A group shared by two users, who write each other's files in a folder of that group's.
constexpr uid_t kSharer = 2001;
constexpr gid_t kSharedGroup = 3000;
const Account kMember{2002, 2002, {kSharedGroup}};

// Sets the owner and rights of `path`.
bool own(const QString& path, uid_t uid, gid_t gid, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    return ::chown(name.constData(), uid, gid) == 0 && ::chmod(name.constData(), mode) == 0;
}

// The folder shared/ in `d`, kSharer's and the shared group's, which its members may write (not
// set-group-ID: a new file there is its writer's group's), holding kSharer's file shared/file of
// the group `group` that the group may write. `d` and its folder become enterable by all.
bool shareFile(const QDir& d, gid_t group) {
    if (!own(d.absoluteFilePath(".."), 0, 0, 0755) || !own(d.path(), 0, 0, 0755) ||
        !d.mkdir("shared") || !own(d.filePath("shared"), kSharer, kSharedGroup, 0775))
        return false;
    QFile file(d.filePath("shared/file"));
    return file.open(QIODevice::WriteOnly) && file.write("secret") == 6 &&
           own(file.fileName(), kSharer, group, 0666);
}

// Where a whole-file write goes, and where it does not: it follows a link only where the kernel
// would with fs.protected_symlinks on, whatever this machine's setting (a link that another user
// planted in a sticky folder that everybody may write to is never followed, by root neither, on
// the way to the file or as the file itself), and it replaces only regular files. Each case is
// made in a folder of its own, holding a file "secret" that no refused write may reach; a refused
// write changes nothing in that folder, an accepted one only the file it lands in, whose rights
// and owner stay.
TEST_F(RegularFileTest, WholeFileWriteGoesOnlyWhereTheSystemLetsThisUserWrite) {
    const HangGuard guard(60);
    const auto link = [](const QString& target, const QString& at) {
        return QFile::link(target, at);
    };
    // The longest name that a file may have.
    static const std::string longest(NAME_MAX, 'n');
    const auto sharedFolder = [](const QString& at) {
        return QDir().mkpath(at) && ::chmod(QFile::encodeName(at).constData(), 01777) == 0;
    };
    const struct {
        const char* what;
        bool othersOwn;    // gives things to another user, which only root may do
        const char* path;  // the path written to
        std::function<bool(const QDir&)> make;
        const char* written;       // the file that now holds the new content; nothing: refused
        const char* because = "";  // refused: a part of the reason
        const char* becomes = "";  // written by another writer: the file's new mode and owner
        const Account* writer = nullptr;  // the writer, if not the test's user
    } cases[] = {
        {"a plain file", false, "secret", [](const QDir&) { return true; }, "secret"},
        {"a new name", false, "new", [](const QDir&) { return true; }, "new"},
        {"a file with rights of its own", false, "secret",
         [](const QDir& d) { return chmod(QFile::encodeName(d.filePath("secret")), 0640) == 0; },
         "secret"},
        {"a link to a file", false, "link",
         [&](const QDir& d) { return link(d.filePath("secret"), d.filePath("link")); }, "secret"},
        {"a link that leads nowhere", false, "link",
         [&](const QDir& d) { return link(d.filePath("made"), d.filePath("link")); }, "made"},
        {"a link on the way to the file", false, "way/secret",
         [&](const QDir& d) { return link(d.path(), d.filePath("way")); }, "secret"},
        {"a link to a device node", false, "link",
         [&](const QDir& d) { return link(QStringLiteral("/dev/null"), d.filePath("link")); },
         nullptr, "not an ordinary file"},
        {"a folder", false, "folder", [](const QDir& d) { return d.mkdir("folder"); }, nullptr,
         "a folder"},
        {"a link to a folder", false, "link",
         [&](const QDir& d) {
             return d.mkdir("folder") && link(d.filePath("folder"), d.filePath("link"));
         },
         nullptr, "a folder"},
        {"a named pipe", false, "pipe",
         [](const QDir& d) { return makeHostile(d.filePath("pipe"), Hostile::Fifo); }, nullptr,
         "not an ordinary file"},
        {"a name ending in a slash", false, "secret/", [](const QDir&) { return true; }, nullptr,
         "Not a directory"},
        {"this user's link in a shared folder", false, "tmp/link",
         [&](const QDir& d) {
             return sharedFolder(d.filePath("tmp")) &&
                    link(d.filePath("secret"), d.filePath("tmp/link"));
         },
         "secret"},
        {"another user's link in a shared folder", true, "tmp/link",
         [&](const QDir& d) {
             return sharedFolder(d.filePath("tmp")) &&
                    link(d.filePath("secret"), d.filePath("tmp/link")) &&
                    giveAway(d.filePath("tmp/link"));
         },
         nullptr, "tmp/link is a link that another user made"},
        {"another user's link in a shared folder, on the way", true, "tmp/way/secret",
         [&](const QDir& d) {
             return sharedFolder(d.filePath("tmp")) && link(d.path(), d.filePath("tmp/way")) &&
                    giveAway(d.filePath("tmp/way"));
         },
         nullptr, "tmp/way is a link that another user made"},
        {"a link of the shared folder's owner", true, "tmp/link",
         [&](const QDir& d) {
             return sharedFolder(d.filePath("tmp")) &&
                    link(d.filePath("secret"), d.filePath("tmp/link")) &&
                    giveAway(d.filePath("tmp/link")) && giveAway(d.filePath("tmp"));
         },
         "secret"},
        {"another user's file in a shared folder", true, "tmp/theirs",
         [&](const QDir& d) {
             return sharedFolder(d.filePath("tmp")) &&
                    QFile::copy(d.filePath("secret"), d.filePath("tmp/theirs")) &&
                    giveAway(d.filePath("tmp/theirs"));
         },
         nullptr, "another user's file"},
        {"another user's file in an ordinary folder", true, "secret",
         [](const QDir& d) { return giveAway(d.filePath("secret")); }, "secret"},
        {"a name of the longest length", false, longest.c_str(), [](const QDir&) { return true; },
         longest.c_str()},
        {"a file of the writer's group, written by a member who may not keep its owner", true,
         "shared/file", [](const QDir& d) { return shareFile(d, kSharedGroup); }, "shared/file", "",
         "100666 2002:3000 ", &kMember},
        {"a file of a group the writer is not in", true, "shared/file",
         [](const QDir& d) { return shareFile(d, kSharedGroup + 1); }, "shared/file", "",
         "100666 2002:2002 ", &kMember},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (leftOut(c.what, c.othersOwn)) continue;
        const QDir folder(path("case") + QString::number(index++));
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        put(folder.filePath("secret"), "secret");
        ASSERT_TRUE(c.make(folder));
        const QString target = folder.filePath(QString::fromLatin1(c.path));
        std::map<QString, QString> expected = snapshot(folder.path());

        QString reason;
        if (c.writer) {
            const auto result =
                runAs(*c.writer, [&] { return writeWholeFile(target, "new").toStdString(); });
            ASSERT_TRUE(result.has_value()) << "the writer's process failed";
            reason = QString::fromStdString(*result);
        } else {
            reason = writeWholeFile(target, "new");
        }
        std::map<QString, QString> after = snapshot(folder.path());
        if (!c.written) {
            EXPECT_TRUE(reason.contains(QString::fromUtf8(c.because))) << reason;
        } else {
            EXPECT_EQ(reason, QString());
            const QString written = QString::fromLatin1(c.written);
            EXPECT_EQ(contentsOf(folder.filePath(written)), "new");
            auto& before = expected[written];
            if (before.isEmpty())
                before = after[written];  // a new file: rights as the umask leaves them
            else if (*c.becomes)
                before = QString::fromLatin1(c.becomes) + QStringLiteral("new");
            else
                before = before.left(before.lastIndexOf(u' ') + 1) + QStringLiteral("new");
        }
        EXPECT_EQ(after, expected);
    }
    EXPECT_TRUE(devZeroIntact());
    struct stat null {};
    EXPECT_TRUE(::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode));
}

// A new file is put where a name is free and nowhere else: a name taken by a file or by a link
// that leads nowhere stays as it is, and of several writers at once exactly one makes the file,
// whole, while the others find it there.
TEST_F(RegularFileTest, NewFileOnlyWhereTheNameIsFree) {
    put(path("taken"), "mine");
    ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling")));
    EXPECT_EQ(writeNewFile(path("free"), "new").state, FileWrite::State::Written);
    EXPECT_EQ(contentsOf(path("free")), "new");
    EXPECT_EQ(writeNewFile(path("taken"), "new").state, FileWrite::State::Exists);
    EXPECT_EQ(contentsOf(path("taken")), "mine");
    EXPECT_EQ(writeNewFile(path("dangling"), "new").state, FileWrite::State::Exists);
    EXPECT_FALSE(QFileInfo::exists(path("nowhere")));
    EXPECT_EQ(writeNewFile(path("missing/file"), "new").state, FileWrite::State::Failed);

    const QByteArray content(100000, 'x');
    for (int round = 0; round < 20; ++round) {
        const QString name = path("race") + QString::number(round);
        std::vector<FileWrite::State> states(4);
        std::vector<std::thread> writers;
        for (auto& state : states)
            writers.emplace_back([&] { state = writeNewFile(name, content).state; });
        for (auto& writer : writers) writer.join();
        EXPECT_EQ(std::count(states.begin(), states.end(), FileWrite::State::Written), 1);
        EXPECT_EQ(std::count(states.begin(), states.end(), FileWrite::State::Exists), 3);
        EXPECT_EQ(contentsOf(name), content);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 23)
        << "no temporary files left";
}

// Appending (the simulator's log) goes only into a regular file that may be changed, never waits
// for a reader of a pipe, and makes a missing file. What lies at the path is looked at again once
// the file is open: a file that another user put into a shared folder between the look at the path
// and the open is not written into.
TEST_F(RegularFileTest, AppendsOnlyToRegularFilesThatMayBeChanged) {
    const HangGuard guard(30);
    const auto theirs = [](const QString& at) {
        QFile file(at);
        return file.open(QIODevice::WriteOnly) && file.write("theirs\n") == 7 && giveAway(at);
    };
    const struct {
        const char* what;
        bool othersOwn;  // gives things to another user, which only root may do
        std::function<bool(const QString&)> before;   // makes what is at the path first
        std::function<void(const QString&)> between;  // changes it after the look at the path
        const char* content;                          // the file's content afterwards
        const char* because;  // refused: a part of the reason; nothing: written
    } cases[] = {
        {"a missing file", false, [](const QString&) { return true; }, {}, "new\n", nullptr},
        {"this user's file",
         false,
         [](const QString& at) {
             QFile file(at);
             return file.open(QIODevice::WriteOnly) && file.write("mine\n") == 5;
         },
         {},
         "mine\nnew\n",
         nullptr},
        {"a named pipe",
         false,
         [](const QString& at) { return makeHostile(at, Hostile::Fifo); },
         {},
         nullptr,
         "not an ordinary file"},
        {"a folder",
         false,
         [](const QString& at) { return makeHostile(at, Hostile::Folder); },
         {},
         nullptr,
         "a folder"},
        {"another user's file", true, theirs, {}, "theirs\n", "another user's file"},
        {"another user's file made after the look at the path", true,
         [](const QString&) { return true; },
         [&](const QString& at) {
             if (!QFileInfo::exists(at)) theirs(at);
         },
         "theirs\n", "another user's file"},
        {"this user's file replaced by another user's after the look at the path", true,
         [](const QString& at) {
             QFile file(at);
             return file.open(QIODevice::WriteOnly) && file.write("mine\n") == 5;
         },
         [&](const QString& at) {
             if (QFileInfo(at).ownerId() == kOtherUser) return;
             QFile::remove(at);
             theirs(at);
         },
         "theirs\n", "another user's file"},
        {"this user's file made after the look at the path", false,
         [](const QString&) { return true; },
         [](const QString& at) {
             QFile file(at);
             if (!file.exists() && file.open(QIODevice::WriteOnly)) file.write("mine\n");
         },
         "mine\nnew\n", nullptr},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (leftOut(c.what, c.othersOwn)) continue;
        // A shared folder such as /tmp, sticky and writable by all.
        const QString shared = path("case") + QString::number(index++);
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString log = shared + QStringLiteral("/log");
        ASSERT_TRUE(c.before(log));
        const QString reason = appendToRegularFile(log, "new\n", [&] {
            if (c.between) c.between(log);
        });
        if (c.because)
            EXPECT_TRUE(reason.contains(QString::fromLatin1(c.because))) << reason;
        else
            EXPECT_EQ(reason, QString());
        if (c.content) {
            EXPECT_EQ(contentsOf(log), c.content);
        }
        EXPECT_EQ(
            QDir(shared)
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                .size(),
            1);
    }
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
    EXPECT_TRUE(reason.contains(QStringLiteral("file-size limit"))) << reason.toStdString();
    EXPECT_EQ(contentsOf(path("saved")), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

}  // namespace
}  // namespace pallix::test
