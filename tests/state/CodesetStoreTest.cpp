/*
 * Tests CodesetStore against a temporary config folder, with a FakeDesktop that records every
 * message the store shows. Each test writes .pxz files built by codesetfile::serialize. It picks a
 * file by setting current.CurrentSet to a letter, then calls the load, save, default or read
 * methods. Afterwards it checks three things: the shared current codeset, the bytes left on disk,
 * and desktop.messages. A failed call is expected to return false, leave current and the files as
 * they were, and show one message that names the full path and the reason.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include "FakeDesktop.h"
#include "state/Codeset.h"
#include "state/CodesetFile.h"

namespace pallix {
namespace {

class CodesetStoreTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The trailing slash lets pathOf build a file path by plain concatenation, e.g. config +
        // "C.pxz".
        config = dir.path() + QStringLiteral("/config/");
        ASSERT_TRUE(QDir().mkpath(config));
        // The store was built with current and desktop when the fixture was constructed; this only
        // points it at the folder, so every lettered and default file resolves under config.
        store.setConfigPath(config);
    }

    QString pathOf(const QString& name) const { return config + name; }

    void write(const QString& name, const QByteArray& bytes) {
        QFile file(pathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray read(const QString& name) const {
        QFile file(pathOf(name));
        // A file that cannot be opened reads as an empty array, so a missing file and an empty one
        // look alike here; tests that must tell them apart use QFile::exists instead.
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }

    // A sound file with a name, a launch target and every input set.
    static QByteArray soundFile(const QString& name, short firstKey = 1) {
        Codeset codeset;
        codeset.CodesetName = name;
        codeset.LaunchTarget = QStringLiteral("/games/start.sh");
        for (std::size_t i = 0; i < Codeset::kInputs; ++i) {
            // Input i gets key firstKey + i and label "L<i>", so soundFile(name, 100) puts 171 on
            // input 71, as LoadReplacesTheCodesetButNotEntry72 checks.
            codeset.KeyPos[i] = static_cast<short>(firstKey + static_cast<short>(i));
            codeset.KeyLabel[i] = QStringLiteral("L%1").arg(i);
        }
        return *codesetfile::serialize(codeset).bytes;
    }

    // A current codeset that differs from every file of these tests.
    void fillCurrent() {
        // Name "BEFORE", target "None", every key 9 and every label "9" match no soundFile output,
        // so any change made by a failed load shows up.
        current.CodesetName = QStringLiteral("BEFORE");
        current.LaunchTarget = QStringLiteral("None");
        current.KeyPos.fill(9);
        current.KeyLabel.fill(QStringLiteral("9"));
    }

    QTemporaryDir dir;
    QString config;
    test::FakeDesktop desktop;
    Codeset current;
    // Declared after current and desktop because members are built in declaration order, and the
    // store takes references to both.
    CodesetStore store{current, desktop};
};

// KeyPos[72] lies past the inputs the file holds, so loading must keep it; CurrentSet also stays
// "C" although the file carries no letter of its own.
TEST_F(CodesetStoreTest, LoadReplacesTheCodesetButNotEntry72) {
    write(QStringLiteral("C.pxz"), soundFile(QStringLiteral("THIRD"), 100));
    fillCurrent();
    current.KeyPos[72] = 1;
    current.CurrentSet = QStringLiteral("C");
    ASSERT_TRUE(store.LoadCodeset());
    EXPECT_EQ(current.CodesetName, QStringLiteral("THIRD"));
    EXPECT_EQ(current.LaunchTarget, QStringLiteral("/games/start.sh"));
    EXPECT_EQ(current.KeyPos[0], 100);
    EXPECT_EQ(current.KeyPos[71], 171);
    EXPECT_EQ(current.KeyLabel[71], QStringLiteral("L71"));
    EXPECT_EQ(current.KeyPos[72], 1);
    EXPECT_EQ(current.CurrentSet, QStringLiteral("C"));
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(CodesetStoreTest, DamagedFileChangesNothingAndNamesFileAndLine) {
    QByteArray damaged = soundFile(QStringLiteral("DAMAGED"));
    damaged.replace("10,\"L9\"", "10,\"L9\",\"extra\"");  // input 9: line 12
    write(QStringLiteral("D.pxz"), damaged);
    fillCurrent();
    current.CurrentSet = QStringLiteral("D");
    const Codeset before = current;

    EXPECT_FALSE(store.LoadCodeset());
    // contentsOf compares everything the file holds; entry 72 is checked separately on the next
    // line.
    EXPECT_EQ(codesetfile::contentsOf(current), codesetfile::contentsOf(before));
    EXPECT_EQ(current.KeyPos[72], before.KeyPos[72]);
    ASSERT_EQ(desktop.messages.size(), 1u);
    const QString text = desktop.messages[0].text;
    EXPECT_TRUE(text.contains(pathOf(QStringLiteral("D.pxz")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("line 12"))) << text.toStdString();
    EXPECT_EQ(read(QStringLiteral("D.pxz")), damaged);  // the file is left alone
}

// A lettered file that does not exist loads as an empty codeset: name "NO NAME", target "None",
// every key 0 and every label empty. It returns true and shows no message.
TEST_F(CodesetStoreTest, MissingLetteredFileLoadsEmptyAndIsCreatedWhenSaved) {
    fillCurrent();
    current.KeyPos[72] = 1;
    current.CurrentSet = QStringLiteral("O");
    ASSERT_TRUE(store.LoadCodeset());
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_EQ(current.CodesetName, QStringLiteral("NO NAME"));
    EXPECT_EQ(current.LaunchTarget, QStringLiteral("None"));
    for (std::size_t i = 0; i < Codeset::kInputs; ++i) {
        EXPECT_EQ(current.KeyPos[i], 0);
        EXPECT_TRUE(current.KeyLabel[i].isEmpty());
    }
    EXPECT_EQ(current.KeyPos[72], 1);
    EXPECT_FALSE(QFile::exists(pathOf(QStringLiteral("O.pxz"))));  // loading creates nothing

    current.KeyPos[3] = 61;
    current.KeyLabel[3] = QStringLiteral("Spc");
    ASSERT_TRUE(store.SaveCodeset());
    // Parsing the newly created file must give back exactly the contents of current, including the
    // key 61 labelled "Spc" on input 3.
    const codesetfile::ParseResult saved = codesetfile::parse(read(QStringLiteral("O.pxz")));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(*saved.contents, codesetfile::contentsOf(current));
}

TEST_F(CodesetStoreTest, RefusesFilesItCannotUse) {
    struct Case {
        const char* what;
        QString currentSet;
        std::function<void(CodesetStoreTest&)> prepare;
        bool useDefault;
        const char* hint;
    };
    // Each case must fail with no change and exactly one message containing its hint. A token such
    // as "../A" is refused like "Z" because only a single letter A to O names a file. Files made
    // by prepare stay in the folder, so the missing default.pxz case has to run before the case
    // that writes an empty one.
    const Case cases[] = {
        {"a missing default.pxz", {}, [](CodesetStoreTest&) {}, true, "does not exist"},
        {"a letter outside A to O", QStringLiteral("Z"), [](CodesetStoreTest&) {}, false,
         "lettered A to O"},
        {"a token that is not one letter", QStringLiteral("../A"), [](CodesetStoreTest&) {}, false,
         "lettered A to O"},
        {"a folder in place of the file", QStringLiteral("B"),
         [](CodesetStoreTest& t) { QDir().mkpath(t.pathOf(QStringLiteral("B.pxz"))); }, false,
         "could not be read"},
        {"an empty default.pxz",
         {},
         [](CodesetStoreTest& t) { t.write(QStringLiteral("default.pxz"), {}); },
         true,
         "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is shared by every case, so messages from the previous case are cleared
        // before counting.
        desktop.messages.clear();
        c.prepare(*this);
        fillCurrent();
        current.CurrentSet = c.currentSet;
        const Codeset before = current;
        // LoadDefaultCodeset ignores CurrentSet, which is why the default cases leave it empty.
        EXPECT_FALSE(c.useDefault ? store.LoadDefaultCodeset() : store.LoadCodeset());
        EXPECT_EQ(codesetfile::contentsOf(current), codesetfile::contentsOf(before));
        EXPECT_EQ(current.CurrentSet, before.CurrentSet);
        ASSERT_EQ(desktop.messages.size(), 1u);
        EXPECT_TRUE(desktop.messages[0].text.contains(QLatin1String(c.hint)))
            << desktop.messages[0].text.toStdString();
    }
}

// Loading default.pxz replaces the contents but keeps CurrentSet empty and KeyPos[72] at 0.
TEST_F(CodesetStoreTest, DefaultCodesetLoadsWithoutChangingTheLetter) {
    write(QStringLiteral("default.pxz"), soundFile(QStringLiteral("LAST UPLOAD"), 5));
    fillCurrent();
    current.KeyPos[72] = 0;
    ASSERT_TRUE(store.LoadDefaultCodeset());
    EXPECT_EQ(current.CodesetName, QStringLiteral("LAST UPLOAD"));
    EXPECT_EQ(current.KeyPos[0], 5);
    EXPECT_EQ(current.KeyPos[72], 0);
    EXPECT_TRUE(current.CurrentSet.isEmpty());
}

TEST_F(CodesetStoreTest, LetteredFileAndDefaultAreByteForByteEqual) {
    write(QStringLiteral("A.pxz"), soundFile(QStringLiteral("FIRST")));
    current.CurrentSet = QStringLiteral("A");
    ASSERT_TRUE(store.LoadCodeset());
    current.KeyPos[10] = 53;
    current.KeyLabel[10] = QStringLiteral(",");
    current.KeyPos[72] = 1;
    ASSERT_TRUE(store.SaveCodeset());
    ASSERT_TRUE(store.SaveDefaultCodeset());
    EXPECT_EQ(read(QStringLiteral("A.pxz")), read(QStringLiteral("default.pxz")));
    EXPECT_TRUE(read(QStringLiteral("A.pxz")).contains("\r\n53,\",\"\r\n"));
    // QDir::Hidden also counts dot-named files, so a temporary file left by either save would
    // raise the count above two.
    EXPECT_EQ(QDir(config).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no leftovers
}

TEST_F(CodesetStoreTest, LaunchTargetTheCodePageCannotHoldIsRefused) {
    const QByteArray old = soundFile(QStringLiteral("KEEP"));
    write(QStringLiteral("E.pxz"), old);
    current.CurrentSet = QStringLiteral("E");
    ASSERT_TRUE(store.LoadCodeset());
    // The Chinese characters cannot be encoded in Windows-1252, so both saves must refuse. E.pxz
    // keeps its old bytes, no default.pxz is created, and one message is shown per refused save.
    current.LaunchTarget = QStringLiteral("/home/user/\u6e38\u620f/run");
    EXPECT_FALSE(store.SaveCodeset());
    EXPECT_FALSE(store.SaveDefaultCodeset());
    EXPECT_EQ(read(QStringLiteral("E.pxz")), old);
    EXPECT_FALSE(QFile::exists(pathOf(QStringLiteral("default.pxz"))));
    ASSERT_EQ(desktop.messages.size(), 2u);
    EXPECT_TRUE(desktop.messages[0].text.contains(current.LaunchTarget));
    EXPECT_TRUE(desktop.messages[0].text.contains(QStringLiteral("Windows-1252")));
}

// Makes every write beyond `bytes` fail with "file too large" for the life of the object.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first so that a write past the limit fails with an error instead of
    // ending the test process. Only the soft limit rlim_cur is lowered; the saved rlimit is
    // restored later.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit is restored before the handler, so while the low limit is still in force the
        // signal stays ignored.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(CodesetStoreTest, FailedWriteLeavesTheOldFile) {
    const QByteArray old = soundFile(QStringLiteral("OLD"));
    write(QStringLiteral("F.pxz"), old);
    write(QStringLiteral("default.pxz"), old);
    current.CurrentSet = QStringLiteral("F");
    ASSERT_TRUE(store.LoadCodeset());
    current.CodesetName = QStringLiteral("NEW");
    {
        // soundFile holds a name, a target and one line for each of the many inputs, well past 100
        // bytes, so both writes fail partway.
        const FileSizeLimit limit(100);  // the new file needs far more
        EXPECT_FALSE(store.SaveCodeset());
        EXPECT_FALSE(store.SaveDefaultCodeset());
    }
    EXPECT_EQ(read(QStringLiteral("F.pxz")), old);
    EXPECT_EQ(read(QStringLiteral("default.pxz")), old);
    EXPECT_EQ(QDir(config).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no leftovers
    ASSERT_EQ(desktop.messages.size(), 2u);
    EXPECT_TRUE(desktop.messages[0].text.contains(pathOf(QStringLiteral("F.pxz"))));
    EXPECT_TRUE(desktop.messages[1].text.contains(pathOf(QStringLiteral("default.pxz"))));
    EXPECT_TRUE(desktop.messages[0].text.contains(QStringLiteral("left as it was")));
}

// Saving into a folder that does not exist fails with a message naming the full file path, and the
// store does not create the folder.
TEST_F(CodesetStoreTest, WriteIntoAMissingFolderIsReported) {
    store.setConfigPath(dir.path() + QStringLiteral("/gone/"));
    current.CurrentSet = QStringLiteral("A");
    EXPECT_FALSE(store.SaveCodeset());
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.contains(dir.path() + QStringLiteral("/gone/A.pxz")));
    EXPECT_FALSE(QDir(dir.path() + QStringLiteral("/gone")).exists());
}

TEST_F(CodesetStoreTest, NamesForTheToolTips) {
    write(QStringLiteral("A.pxz"), soundFile(QStringLiteral("ARCADE")));
    QByteArray laterDamage = soundFile(QStringLiteral("HALF GOOD"));
    laterDamage.truncate(200);
    write(QStringLiteral("B.pxz"), laterDamage);
    write(QStringLiteral("C.pxz"), "\"unclosed\r\n");
    EXPECT_EQ(store.ReadCodesetName(QLatin1Char('A')), QStringLiteral("ARCADE"));
    EXPECT_EQ(store.ReadCodesetName(QLatin1Char('B')), QStringLiteral("HALF GOOD"));
    EXPECT_EQ(store.ReadCodesetName(QLatin1Char('C')), std::nullopt);
    EXPECT_EQ(store.ReadCodesetName(QLatin1Char('D')), QStringLiteral("NO NAME"));
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(CodesetStoreTest, ReadCodesetReadsAWholeFileWithoutTouchingTheCurrentOne) {
    write(QStringLiteral("D.pxz"), soundFile(QStringLiteral("FOURTH"), 10));
    write(QStringLiteral("E.pxz"), QByteArray("\"CUT SHORT\"\r\n\"None\"\r\n5,\"5\"\r\n"));
    ASSERT_TRUE(QDir().mkpath(pathOf(QStringLiteral("F.pxz"))));
    fillCurrent();

    // ReadCodeset returns a separate codeset with CurrentSet set to the letter, so input 71 here
    // holds 10 + 71 = 81; current is never touched.
    const CodesetRead sound = store.ReadCodeset(u'D');
    ASSERT_TRUE(sound.codeset) << sound.problem;
    EXPECT_EQ(sound.codeset->CurrentSet, QStringLiteral("D"));
    EXPECT_EQ(sound.codeset->CodesetName, QStringLiteral("FOURTH"));
    EXPECT_EQ(sound.codeset->LaunchTarget, QStringLiteral("/games/start.sh"));
    EXPECT_EQ(sound.codeset->KeyPos[71], 81);
    EXPECT_EQ(sound.codeset->KeyLabel[71], QStringLiteral("L71"));

    // Unlike loading, a missing lettered file is a problem here: there is no codeset to show.
    const struct {
        char16_t letter;
        const char* problem;
    } failures[] = {
        {u'C', "does not exist"},
        {u'E', "is damaged at line 4"},
        {u'F', "could not be read"},
    };
    for (const auto& failure : failures) {
        const CodesetRead read = store.ReadCodeset(QChar(failure.letter));
        EXPECT_FALSE(read.codeset) << failure.problem;
        EXPECT_TRUE(read.problem.contains(pathOf(QChar(failure.letter) + QStringLiteral(".pxz"))))
            << read.problem;
        // Problems come back in read.problem with the path and reason instead of being shown on
        // the desktop.
        EXPECT_TRUE(read.problem.contains(QLatin1String(failure.problem))) << read.problem;
    }
    EXPECT_EQ(current.CodesetName, QStringLiteral("BEFORE"));
    EXPECT_TRUE(desktop.messages.empty());
}

}  // namespace
}  // namespace pallix
