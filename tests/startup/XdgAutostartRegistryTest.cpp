/*
 * Runs modAddtoStartUp over XdgAutostartRegistry and checks the files it leaves, showing how Run
 * key values become desktop entries in one folder. Each test gets a temporary home and points
 * XDG_CONFIG_HOME at its config folder; the autostart folder below it is left for the code under
 * test to make. A value's name becomes the file name with .desktop appended, and its command
 * becomes the Exec line. Writes that cannot be represented, that go to another key or that would
 * leave the folder are refused with false and leave no file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "AsUser.h"
#include "ScopedEnv.h"
#include "platform/XdgAutostartRegistry.h"
#include "startup/modAddtoStartUp.h"

namespace pallix::test {
namespace {

// The exact text the writer must produce; name and exec are passed already escaped as they should
// appear.
QByteArray entry(const QByteArray& name, const QByteArray& exec) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n";
}

// The user's configuration folder in a temporary folder, and the log-on registration over it.
class AutostartTest : public ::testing::Test {
protected:
    // Only the config folder is made here, so tests can check whether the autostart folder gets
    // created.
    AutostartTest() { QDir().mkpath(config()); }

    QString config() const { return home.path() + QStringLiteral("/config"); }
    QString autostart() const { return config() + QStringLiteral("/autostart"); }
    QStringList entries() const {
        // Hidden entries are listed too, so nothing the registry leaves in the folder escapes the
        // comparisons.
        return QDir(autostart()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QByteArray content(const QString& fileName) const {
        QFile file(autostart() + u'/' + fileName);
        // An unreadable file reads as "(missing)", so a comparison fails visibly instead of
        // matching empty content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    void put(const QString& fileName, const QByteArray& bytes) {
        QDir().mkpath(autostart());
        QFile file(autostart() + u'/' + fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Calls SetRegValue directly, so a refusal shows as false; AddToStartUp's outcome is seen only
    // in the folder.
    bool set(const QString& name, const RegValue& value,
             const QString& subkey = modAddtoStartUp::kRunSubkey) {
        return startUp.SetRegValue(kHKeyCurrentUser, subkey, name, value);
    }

    // The order matters: members are built top to bottom, so home exists before xdg reads config()
    // from it. The variable is also set before registry and startUp are made.
    QTemporaryDir home;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config().toUtf8()};
    XdgAutostartRegistry registry;
    modAddtoStartUp startUp{
        registry, ProgramFile{QStringLiteral("/opt/pallix"), QStringLiteral("pallix-uploader")}};
};

TEST_F(AutostartTest, AValueIsADesktopEntryRunningTheCommandAndTheFolderIsMadeForIt) {
    // The fixture made only the config folder, so the write has to create autostart itself.
    ASSERT_FALSE(QFileInfo::exists(autostart()));
    startUp.AddToStartUp(2, QStringLiteral("Pallix Uploader 3.0"),
                         QStringLiteral("/opt/pallix/pallix-uploader /P C /A /L /S"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Pallix Uploader 3.0.desktop")});
    EXPECT_EQ(content(QStringLiteral("Pallix Uploader 3.0.desktop")),
              entry("Pallix Uploader 3.0", "/opt/pallix/pallix-uploader /P C /A /L /S"));
}

// One scenario against a freshly reset folder. expected maps each file name to its full content,
// so extra or missing files fail as well as wrong text.
struct EdgeCase {
    const char* what;
    std::function<void(modAddtoStartUp&)> act;
    std::map<QString, QByteArray> expected;  // the autostart folder afterwards
};

TEST_F(AutostartTest, RegistrationEdgeCases) {
    const QByteArray other = entry("Other", "/usr/bin/other");
    const QString title = QStringLiteral("Pallix Uploader 3.0");
    const EdgeCase cases[] = {
        {"removing a missing value changes nothing",
         [&](modAddtoStartUp& s) { s.AddToStartUp(0, title, QString()); },
         {{QStringLiteral("Other.desktop"), other}}},
        {"a name and a command of spaces: the title and the program's own path",
         [&](modAddtoStartUp& s) {
             // Blank name and command fall back to the application title and the program's own
             // path, with no arguments.
             s.AddToStartUp(2, QStringLiteral("   "), QStringLiteral("    "));
         },
         {{QStringLiteral("Other.desktop"), other},
          {QStringLiteral("Pallix Uploader 3.0.desktop"),
           entry("Pallix Uploader 3.0", "/opt/pallix/pallix-uploader")}}},
        {"leading spaces removed, trailing kept",
         [&](modAddtoStartUp& s) {
             // Leading blanks go from both. The name's trailing blanks stay in the file name but
             // appear as \s in the Name line, while the Exec line ends at the last argument.
             s.AddToStartUp(2, QStringLiteral("  Pallix  "), QStringLiteral("  /opt/p/prog /A  "));
         },
         {{QStringLiteral("Other.desktop"), other},
          {QStringLiteral("Pallix  .desktop"), entry("Pallix\\s\\s", "/opt/p/prog /A")}}},
        {"writing twice replaces the earlier command",
         [&](modAddtoStartUp& s) {
             s.AddToStartUp(2, title, QStringLiteral("/opt/p/prog /P C /A /L"));
             s.AddToStartUp(2, title, QStringLiteral("/opt/p/prog /A /L /S"));
         },
         {{QStringLiteral("Other.desktop"), other},
          {QStringLiteral("Pallix Uploader 3.0.desktop"),
           entry("Pallix Uploader 3.0", "/opt/p/prog /A /L /S")}}},
        {"writing and removing leaves the other entries",
         [&](modAddtoStartUp& s) {
             s.AddToStartUp(2, title, QStringLiteral("/opt/p/prog /A /L"));
             s.AddToStartUp(0, title, QString());
         },
         {{QStringLiteral("Other.desktop"), other}}},
        {"names match without regard to case; the first name stays",
         [&](modAddtoStartUp& s) {
             s.AddToStartUp(2, title, QStringLiteral("/opt/p/prog /A /L"));
             // A different case reaches the same file: the file name and the Name line stay as
             // first written, and only Exec changes.
             s.AddToStartUp(2, QStringLiteral("PALLIX uploader 3.0"), QStringLiteral("/opt/p/x"));
         },
         {{QStringLiteral("Other.desktop"), other},
          {QStringLiteral("Pallix Uploader 3.0.desktop"),
           entry("Pallix Uploader 3.0", "/opt/p/x")}}},
        {"mode 1: the desktop keeps no run-once list",
         [&](modAddtoStartUp& s) { s.AddToStartUp(1, title, QStringLiteral("/opt/p/prog")); },
         {{QStringLiteral("Other.desktop"), other}}},
    };
    // Each case starts from a folder holding only Other.desktop, which must come through
    // unchanged. Mode 1 leaves just that file because the RunOnce key is refused here.
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(autostart()).removeRecursively();
        put(QStringLiteral("Other.desktop"), other);
        c.act(startUp);
        std::map<QString, QByteArray> actual;
        for (const QString& name : entries()) actual[name] = content(name);
        EXPECT_EQ(actual, c.expected);
    }
}

// A write cut off by a kill leaves its temporary file beside the entry; the next write or removal
// of that entry takes it away, and touches nothing else.
TEST_F(AutostartTest, WhatAnInterruptedWriteLeftIsRemovedByTheNextOne) {
    const QString title = QStringLiteral("Pallix Uploader 3.0");
    const QString own = QStringLiteral("Pallix Uploader 3.0.desktop");
    // Names that must survive: a temporary-looking suffix on another entry, and suffixes on this
    // entry that are one character short, one too long, or hold a hyphen. The leftovers expected
    // to go are the entry's name plus a dot and six letters or digits.
    const QStringList others = {QStringLiteral("Other.desktop.Ab12Cd"),
                                own + QStringLiteral(".Ab12C"), own + QStringLiteral(".Ab12Cde"),
                                own + QStringLiteral(".Ab-2Cd")};
    // The folder is not reset between rounds, so the removal round also has to delete the entry
    // the write round made; the leftovers are put back first.
    for (const bool removing : {false, true}) {
        SCOPED_TRACE(removing ? "removal" : "write");
        // One leftover holds cut-off content and one is empty, so their content plays no part in
        // what is removed.
        put(own + QStringLiteral(".Xy9k2Q"), "[Desktop Entry]\nType=Appl");
        put(own + QStringLiteral(".a1b2c3"), "");
        for (const QString& other : others) put(other, "kept");
        startUp.AddToStartUp(removing ? 0 : 2, title,
                             QStringLiteral("/opt/pallix/pallix-uploader /A"));
        QStringList expected = others;
        if (!removing) expected << own;
        expected.sort();
        EXPECT_EQ(entries(), expected);
    }
}

// An entry that is a link to something other than a regular file is never replaced through it.
TEST_F(AutostartTest, AnEntryLinkedToAPipeIsNotWrittenThrough) {
    QDir().mkpath(autostart());
    const QString pipe = home.path() + QStringLiteral("/pipe");
    // A named pipe is a file that is not regular; the entry's path is then made a symbolic link to
    // it.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QString own = autostart() + QStringLiteral("/Pallix Uploader 3.0.desktop");
    ASSERT_TRUE(QFile::link(pipe, own));
    EXPECT_FALSE(set(QStringLiteral("Pallix Uploader 3.0"),
                     QStringLiteral("/opt/pallix/pallix-uploader /A")));
    // The pipe is still a pipe, not replaced by a regular file, and the link is still the folder's
    // only entry.
    EXPECT_FALSE(QFileInfo(pipe).isFile());
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Pallix Uploader 3.0.desktop")});
}

TEST_F(AutostartTest, RemovingAMissingValueCreatesNoFolder) {
    // Removal alone must not make the autostart folder. DeleteRegValue then reports false because
    // nothing was deleted.
    startUp.AddToStartUp(0, QStringLiteral("Pallix 3.0"), QString());
    EXPECT_FALSE(QFileInfo::exists(autostart()));
    EXPECT_FALSE(startUp.DeleteRegValue(kHKeyCurrentUser, modAddtoStartUp::kRunSubkey,
                                        QStringLiteral("Pallix 3.0")));
}

// Each name lands directly in autostart: / is written as %2F and % as %25, so a literal %2F in a
// name cannot pass for an encoded slash. A backslash is kept as is, and .. only gains .desktop,
// giving ...desktop.
TEST_F(AutostartTest, NamesNeverPlaceAFileOutsideTheFolder) {
    const struct {
        QString name;
        QString file;
    } cases[] = {
        {QStringLiteral("../evil"), QStringLiteral("..%2Fevil.desktop")},
        {QStringLiteral("a/b"), QStringLiteral("a%2Fb.desktop")},
        {QStringLiteral(".."), QStringLiteral("...desktop")},
        {QStringLiteral("/"), QStringLiteral("%2F.desktop")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("%2Fetc%2Fpasswd.desktop")},
        {QStringLiteral("%2F"), QStringLiteral("%252F.desktop")},
        {QStringLiteral("a\\b"), QStringLiteral("a\\b.desktop")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_TRUE(set(c.name, QStringLiteral("/opt/p/prog")));
        EXPECT_EQ(entries(), QStringList{c.file});
        // Only autostart sits in the config folder, so no name placed a file one level up.
        EXPECT_EQ(QDir(config()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("autostart")});
        // The same name finds the same encoded file to delete, which leaves the folder empty for
        // the next case.
        EXPECT_TRUE(startUp.DeleteRegValue(kHKeyCurrentUser, modAddtoStartUp::kRunSubkey, c.name));
        EXPECT_TRUE(entries().isEmpty());
    }
}

// Integer and byte-array values, empty or multi-line names, empty commands or ones with a control
// character, program paths holding = or %, over-long names and keys other than Run are each
// refused with false, and no file appears.
TEST_F(AutostartTest, WhatTheFolderCannotHoldIsRefusedAndNothingIsWritten) {
    const struct {
        const char* what;
        QString name;
        RegValue value;
        QString subkey;
    } cases[] = {
        {"a 32-bit integer", QStringLiteral("V"), std::int32_t{1}, modAddtoStartUp::kRunSubkey},
        {"a byte array", QStringLiteral("V"), QByteArray("ab"), modAddtoStartUp::kRunSubkey},
        {"an empty name", QString(), QStringLiteral("/opt/p"), modAddtoStartUp::kRunSubkey},
        {"a name with a line break", QStringLiteral("a\nb"), QStringLiteral("/opt/p"),
         modAddtoStartUp::kRunSubkey},
        {"an empty command", QStringLiteral("V"), QString(), modAddtoStartUp::kRunSubkey},
        {"a command with a control character", QStringLiteral("V"), QStringLiteral("/opt/p \x01"),
         modAddtoStartUp::kRunSubkey},
        {"a program path holding =", QStringLiteral("V"), QStringLiteral("/opt/a=b/p"),
         modAddtoStartUp::kRunSubkey},
        {"a program path holding %", QStringLiteral("V"), QStringLiteral("/opt/100%/p"),
         modAddtoStartUp::kRunSubkey},
        {"a name too long for a file name", QString(300, u'x'), QStringLiteral("/opt/p"),
         modAddtoStartUp::kRunSubkey},
        {"the RunOnce key", QStringLiteral("V"), QStringLiteral("/opt/p"),
         modAddtoStartUp::kRunOnceSubkey},
        {"another key", QStringLiteral("V"), QStringLiteral("/opt/p"),
         QStringLiteral("Software\\Pallix")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(set(c.name, c.value, c.subkey));
        EXPECT_TRUE(entries().isEmpty());
    }
}

TEST_F(AutostartTest, TheRunKeyIsNamedWithoutRegardToCase) {
    // Any mix of case in the Run key's path reaches the same folder.
    EXPECT_TRUE(set(QStringLiteral("V"), QStringLiteral("/opt/p"),
                    QStringLiteral("SOFTWARE\\microsoft\\Windows\\CurrentVersion\\RUN")));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("V.desktop")});
}

TEST_F(AutostartTest, WithoutTheConfigurationFolderTheKeyDoesNotExist) {
    const QString absent = home.path() + QStringLiteral("/absent");
    // XDG_CONFIG_HOME now names a folder that does not exist, so the Run key counts as missing.
    // Set fails, and AddToStartUp creates neither that folder nor autostart inside it.
    ScopedEnv missing("XDG_CONFIG_HOME", absent.toUtf8());
    EXPECT_FALSE(set(QStringLiteral("V"), QStringLiteral("/opt/p")));
    startUp.AddToStartUp(2, QStringLiteral("V"), QStringLiteral("/opt/p"));
    EXPECT_FALSE(QFileInfo::exists(absent));
}

TEST_F(AutostartTest, AnAutostartPathThatIsNoFolderHoldsNoValues) {
    // A regular file where the folder should be is neither replaced nor written into; both calls
    // fail and it stays a file.
    QFile file(autostart());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(set(QStringLiteral("V"), QStringLiteral("/opt/p")));
    EXPECT_FALSE(
        startUp.DeleteRegValue(kHKeyCurrentUser, modAddtoStartUp::kRunSubkey, QStringLiteral("V")));
    EXPECT_TRUE(QFileInfo(autostart()).isFile());
}

// A relative XDG_CONFIG_HOME is ignored, and so is an unset one; both fall back to .config under
// HOME, which is pointed at the temporary home.
TEST_F(AutostartTest, ARelativeOrUnsetConfigHomeMeansDotConfigInTheHomeFolder) {
    ScopedEnv homeEnv("HOME", home.path().toUtf8());
    QDir().mkpath(home.path() + QStringLiteral("/.config"));
    const QString expected = home.path() + QStringLiteral("/.config/autostart/V.desktop");
    {
        ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(XdgAutostartRegistry::autostartFolder(),
                  home.path() + QStringLiteral("/.config/autostart"));
        EXPECT_TRUE(set(QStringLiteral("V"), QStringLiteral("/opt/p")));
        EXPECT_TRUE(QFileInfo::exists(expected));
        // Removed so the unset case has to create the file again for its check to mean anything.
        QFile::remove(expected);
    }
    {
        ScopedEnv empty("XDG_CONFIG_HOME", "");
        // Unset, not only empty, so the fallback is checked for a missing variable.
        qunsetenv("XDG_CONFIG_HOME");
        EXPECT_TRUE(set(QStringLiteral("V"), QStringLiteral("/opt/p")));
        EXPECT_TRUE(QFileInfo::exists(expected));
    }
}

// As an ordinary user: root would write there all the same.
TEST_F(AutostartTest, AFolderThatMayNotBeWrittenIsNotOpenedForWriting) {
    QDir().mkpath(autostart());
    const AsOrdinaryUser user(home.path().toStdString());
    ASSERT_TRUE(user.ok()) << user.problem();
    // Read and search only: the folder can be listed but not written, and set must fail without
    // leaving a file.
    ASSERT_TRUE(QFile::setPermissions(autostart(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EXPECT_FALSE(set(QStringLiteral("V"), QStringLiteral("/opt/p")));
    QFile::setPermissions(autostart(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(entries().isEmpty());
}

// Uses the registry without modAddtoStartUp: a root other than the current user's and handles
// never returned by openKey are each refused with the invalid-handle code.
TEST(RegistryHandles, UnknownHandlesAndRootsAreRefused) {
    XdgAutostartRegistry registry;
    RegKey key = 0;
    EXPECT_EQ(registry.openKey(0x80000002u, "Software", reg::kKeyWrite, key),
              reg::kErrorInvalidHandle);
    EXPECT_EQ(registry.setValue(12345, "V", reg::kTypeString, {'x', 0}), reg::kErrorInvalidHandle);
    EXPECT_EQ(registry.deleteValue(12345, "V"), reg::kErrorInvalidHandle);
    EXPECT_EQ(registry.closeKey(12345), reg::kErrorInvalidHandle);
}

}  // namespace
}  // namespace pallix::test
