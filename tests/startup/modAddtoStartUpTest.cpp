/*
 * Checks modAddtoStartUp against FakeRegistry, so every registry call it makes can be inspected.
 * The tests cover how SetRegValue turns each kind of RegValue into a type code and bytes, and that
 * each key it opens is closed again, even on error. They also cover what DeleteRegValue reports
 * and where AddToStartUp puts an entry by mode, filling in blank input. The fixture adds only the
 * Run and RunOnce keys, so writes to any other key fail at the open. commandPath and
 * ProgramFile::running are checked on their own.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <optional>

#include "FakeRegistry.h"
#include "platform/Desktop.h"
#include "startup/modAddtoStartUp.h"

namespace pallix::test {
namespace {

const std::string kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kRunOnce = kRun + "Once";

// Lets byte tables be written as int literals; each is cast to one byte.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> result;
    for (const int v : values) result.push_back(static_cast<std::uint8_t>(v));
    return result;
}

// A text as stored: its Windows-1252 bytes and one zero byte.
FakeRegistry::Value text(const std::string& ansi) {
    // Copies the bytes as given, so callers pass text already in that code page; an empty text
    // gives a single zero byte.
    std::vector<std::uint8_t> data(ansi.begin(), ansi.end());
    data.push_back(0);
    return {reg::kTypeString, data};
}

class RegValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        registry.addKey(kRun);
        registry.addKey(kRunOnce);
    }
    // Looks the value up by its lower-cased name, as the fake stores it; an empty optional means
    // there is no such value.
    std::optional<FakeRegistry::Value> stored(const std::string& key, const std::string& name) {
        const FakeRegistry::Values& values = registry.values(key);
        const auto found = values.find(FakeRegistry::lower(name));
        if (found == values.end()) return {};
        return found->second;
    }

    FakeRegistry registry;
    // A fixed folder and base name make the program's own path predictable:
    // /opt/pallix/pallix-uploader.
    modAddtoStartUp startUp{
        registry, ProgramFile{QStringLiteral("/opt/pallix"), QStringLiteral("pallix-uploader")}};
};

struct KindCase {
    const char* what;
    RegValue value;
    FakeRegistry::Value expected;
};

TEST_F(RegValueTest, SetRegValueStoresEachKindWithItsTypeAndBytes) {
    // Either integer width becomes a four-byte little-endian value: 300 is 0x012C, stored 2C 01 00
    // 00, and -2 sign-extends to 0xFFFFFFFE, stored FE FF FF FF. Byte arrays are stored unchanged.
    const KindCase cases[] = {
        {"16-bit integer, sign-extended",
         std::int16_t{-2},
         {reg::kTypeDword, bytes({0xFE, 0xFF, 0xFF, 0xFF})}},
        {"16-bit integer", std::int16_t{300}, {reg::kTypeDword, bytes({0x2C, 0x01, 0, 0})}},
        {"32-bit integer",
         std::int32_t{0x12345678},
         {reg::kTypeDword, bytes({0x78, 0x56, 0x34, 0x12})}},
        {"32-bit integer -1", std::int32_t{-1}, {reg::kTypeDword, bytes({0xFF, 0xFF, 0xFF, 0xFF})}},
        {"text", QStringLiteral("/opt/p /A /L"), text("/opt/p /A /L")},
        {"empty text: only the zero byte", QString(), text("")},
        {"text in the ANSI code page", QStringLiteral("caf\u00e9 \u20ac"), text("caf\xE9 \x80")},
        {"byte array", QByteArray("\x01\x00\xFF", 3), {reg::kTypeBinary, bytes({1, 0, 0xFF})}},
        {"empty byte array", QByteArray(), {reg::kTypeBinary, {}}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Counters reset per case, so each call must open the key once and close it once.
        registry.opens = registry.closes = 0;
        EXPECT_TRUE(startUp.SetRegValue(kHKeyCurrentUser, QString::fromStdString(kRun),
                                        QStringLiteral("Value"), c.value));
        EXPECT_EQ(stored(kRun, "Value"), c.expected);
        EXPECT_EQ(registry.lastAccess, 0x20006u);
        EXPECT_EQ(registry.opens, 1);
        EXPECT_EQ(registry.closes, 1);
    }
}

TEST_F(RegValueTest, AnUnsupportedKindClosesTheKeyAndRaisesError1001) {
    // bool and double have no registry form. The error comes after the key was opened, yet the key
    // is closed and nothing is stored.
    for (const RegValue& value : {RegValue(true), RegValue(1.5)}) {
        registry.opens = registry.closes = 0;
        try {
            startUp.SetRegValue(kHKeyCurrentUser, QString::fromStdString(kRun),
                                QStringLiteral("Value"), value);
            ADD_FAILURE() << "no error raised";
        } catch (const StartUpError& error) {
            EXPECT_EQ(error.number(), 1001);
            EXPECT_STREQ(error.what(), "Unsupported value type");
        }
        EXPECT_EQ(registry.opens, 1);
        EXPECT_EQ(registry.closes, 1);
        EXPECT_TRUE(registry.open.empty());
        EXPECT_TRUE(registry.values(kRun).empty());
    }
}

TEST_F(RegValueTest, AMissingSubkeyIsNeitherOpenedNorCreated) {
    const QString missing = QStringLiteral("Software\\Pallix\\Missing");
    EXPECT_FALSE(
        startUp.SetRegValue(kHKeyCurrentUser, missing, QStringLiteral("V"), QStringLiteral("x")));
    EXPECT_FALSE(startUp.DeleteRegValue(kHKeyCurrentUser, missing, QStringLiteral("V")));
    // The open fails first, so even an unsupported kind only returns false.
    EXPECT_FALSE(startUp.SetRegValue(kHKeyCurrentUser, missing, QStringLiteral("V"), 2.5));
    // The fake refuses the open before counting it, so zero opens shows that no call got past the
    // missing key and none created it.
    EXPECT_FALSE(registry.hasKey(missing.toStdString()));
    EXPECT_EQ(registry.opens, 0);
}

TEST_F(RegValueTest, TextOutsideTheCodePageIsNotStored) {
    // A character the code page cannot hold makes the call fail, whether it stands in the value or
    // in the name.
    EXPECT_FALSE(startUp.SetRegValue(kHKeyCurrentUser, QString::fromStdString(kRun),
                                     QStringLiteral("V"), QStringLiteral("/home/\u03a9/p")));
    EXPECT_FALSE(startUp.SetRegValue(kHKeyCurrentUser, QString::fromStdString(kRun),
                                     QStringLiteral("\u03a9"), QStringLiteral("/p")));
    EXPECT_TRUE(registry.values(kRun).empty());
    // Whether or not the key got opened, every open was matched by a close.
    EXPECT_EQ(registry.opens, registry.closes);
}

TEST_F(RegValueTest, DeleteRegValueReportsWhetherAValueWasDeleted) {
    // Stored under the lower-case name, so deleting "V" shows that the match ignores case.
    registry.keys[FakeRegistry::lower(kRun)]["v"] = text("x");
    EXPECT_TRUE(startUp.DeleteRegValue(kHKeyCurrentUser, QString::fromStdString(kRun),
                                       QStringLiteral("V")));
    EXPECT_TRUE(registry.values(kRun).empty());
    // The second call finds nothing and returns false, yet it also opens and closes the key, hence
    // two of each.
    EXPECT_FALSE(startUp.DeleteRegValue(kHKeyCurrentUser, QString::fromStdString(kRun),
                                        QStringLiteral("V")));
    EXPECT_EQ(registry.opens, 2);
    EXPECT_EQ(registry.closes, 2);
}

struct AddCase {
    const char* what;
    std::int32_t mode;
    QString entryName;
    QString command;
    std::string key;  // where the value lands
    std::string storedName;
    std::string storedCommand;
};

TEST_F(RegValueTest, AddToStartUpWritesTheEntryWhereTheModeSays) {
    const QString title = QStringLiteral("Pallix Uploader 3.0");
    const QString command = QStringLiteral("/opt/pallix/pallix-uploader /P C /A /L");
    // Mode 1 goes to RunOnce and every other mode, negative included, to Run. A blank name becomes
    // the title and a blank command the program's own path; leading spaces are trimmed and
    // trailing ones kept.
    const AddCase cases[] = {
        {"mode 2: the Run key", 2, title, command, kRun, "Pallix Uploader 3.0",
         "/opt/pallix/pallix-uploader /P C /A /L"},
        {"any other mode: the Run key", -7, title, command, kRun, "Pallix Uploader 3.0",
         "/opt/pallix/pallix-uploader /P C /A /L"},
        {"mode 1: the RunOnce key", 1, title, command, kRunOnce, "Pallix Uploader 3.0",
         "/opt/pallix/pallix-uploader /P C /A /L"},
        {"a name of spaces: the application's title", 2, QStringLiteral("    "), command, kRun,
         "Pallix Uploader 3.0", "/opt/pallix/pallix-uploader /P C /A /L"},
        {"a command of spaces: the program's own path", 2, QStringLiteral("Pallix"),
         QStringLiteral("   "), kRun, "Pallix", "/opt/pallix/pallix-uploader"},
        {"both empty", 2, QString(), QString(), kRun, "Pallix Uploader 3.0",
         "/opt/pallix/pallix-uploader"},
        {"leading spaces removed, trailing kept", 2, QStringLiteral("  Pallix  "),
         QStringLiteral("  /opt/p /A  "), kRun, "Pallix  ", "/opt/p /A  "},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied and both keys added again, so each case sees exactly one value land in one key.
        registry.keys.clear();
        SetUp();
        startUp.AddToStartUp(c.mode, c.entryName, c.command);
        const std::string other = c.key == kRun ? kRunOnce : kRun;
        EXPECT_EQ(registry.values(c.key).size(), 1u);
        EXPECT_TRUE(registry.values(other).empty());
        EXPECT_EQ(stored(c.key, c.storedName), text(c.storedCommand));
        // Every handle opened during the call was closed.
        EXPECT_TRUE(registry.open.empty());
    }
}

TEST_F(RegValueTest, AddToStartUpMode0RemovesTheEntryAndNothingElse) {
    startUp.AddToStartUp(2, QStringLiteral("Pallix Uploader 3.0"), QStringLiteral("/p /A /L"));
    startUp.AddToStartUp(2, QStringLiteral("Other"), QStringLiteral("/other"));
    // Leading spaces are trimmed before the match, so this still finds the entry, and the other
    // entry is untouched.
    startUp.AddToStartUp(0, QStringLiteral("  Pallix Uploader 3.0"), QString());
    EXPECT_FALSE(stored(kRun, "Pallix Uploader 3.0"));
    EXPECT_EQ(stored(kRun, "Other"), text("/other"));
    // Removing it again, when it does not exist, changes nothing and reports nothing.
    const FakeRegistry::Values before = registry.values(kRun);
    EXPECT_NO_THROW(startUp.AddToStartUp(0, QStringLiteral("Pallix Uploader 3.0"), QString()));
    EXPECT_EQ(registry.values(kRun), before);
}

TEST_F(RegValueTest, WritingTheEntryTwiceReplacesTheEarlierCommand) {
    startUp.AddToStartUp(2, QStringLiteral("Pallix Uploader 3.0"), QStringLiteral("/p /P C /A /L"));
    startUp.AddToStartUp(2, QStringLiteral("Pallix Uploader 3.0"), QStringLiteral("/p /A /L /S"));
    EXPECT_EQ(registry.values(kRun).size(), 1u);
    EXPECT_EQ(stored(kRun, "Pallix Uploader 3.0"), text("/p /A /L /S"));
}

// Joins folder and base name with one slash, whether or not the folder ends in one. The result is
// wrapped in double quotes when it holds a space or a tab, and the suffix argument's case changes
// nothing.
TEST(CommandPathTest, IsTheExecutablesPathQuotedWhenItHoldsABlank) {
    const struct {
        ProgramFile program;
        QString expected;
    } cases[] = {
        {{QStringLiteral("/opt/pallix"), QStringLiteral("pallix-uploader")},
         QStringLiteral("/opt/pallix/pallix-uploader")},
        {{QStringLiteral("/"), QStringLiteral("pallix-uploader")},
         QStringLiteral("/pallix-uploader")},
        {{QStringLiteral("/opt/pallix/"), QStringLiteral("pallix-uploader")},
         QStringLiteral("/opt/pallix/pallix-uploader")},
        {{QStringLiteral("/home/a b/Pallix"), QStringLiteral("pallix-uploader")},
         QStringLiteral("\"/home/a b/Pallix/pallix-uploader\"")},
        {{QStringLiteral("/opt/tab\there"), QStringLiteral("p")},
         QStringLiteral("\"/opt/tab\there/p\"")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commandPath(c.program, QStringLiteral(".exe")), c.expected);
        EXPECT_EQ(commandPath(c.program, QStringLiteral(".Exe")), c.expected);
    }
}

TEST(CommandPathTest, TheRunningProgramIsTheExecutableInItsFolder) {
    // running keeps the folder it is given and takes the base name from the executable actually
    // running.
    const ProgramFile program = ProgramFile::running(QStringLiteral("/opt/pallix"));
    EXPECT_EQ(program.folder, QStringLiteral("/opt/pallix"));
    EXPECT_EQ(program.baseName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

}  // namespace
}  // namespace pallix::test
