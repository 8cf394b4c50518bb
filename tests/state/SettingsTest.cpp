/*
 * Tests the settingsfile codec and SettingsFile, which keeps four short settings in Pxul3.ini in
 * the given folder. encode writes four KEY=value lines ending in CR LF. DEFAULT_SET is written as
 * the byte 64 + n for a positive n, and as "0" otherwise. decode reads the fields by position, not
 * by key, from each field's last character, and reports whether all four were read. The file tests
 * also check that saving replaces the whole file, that reading fills the shared Settings, and what
 * the FakeDesktop is told when a save fails.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FakeDesktop.h"
#include "state/Settings.h"

namespace pallix::test {
namespace {

using settingsfile::decode;
using settingsfile::encode;

Settings values(short pallixSetActive, short vEeprom, short defaultSet, short stealthMode) {
    Settings s;
    s.PallixSetActive = pallixSetActive;
    s.VEeprom = vEeprom;
    s.DefaultSet = defaultSet;
    s.StealthMode = stealthMode;
    return s;
}

// Gives EXPECT_EQ a comparable, printable view of the four fields, so a failure prints all four
// numbers.
struct Four {
    short pallixSetActive, vEeprom, defaultSet, stealthMode;
    friend bool operator==(const Four&, const Four&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Four& f) {
        return os << '{' << f.pallixSetActive << ", " << f.vEeprom << ", " << f.defaultSet << ", "
                  << f.stealthMode << '}';
    }
};

Four four(const Settings& s) {
    return {s.PallixSetActive, s.VEeprom, s.DefaultSet, s.StealthMode};
}

// Also what every no-default-set value encodes to: "0" decodes to '0' - 64 = -16, and -16, -20 or
// -54 are all written back as "0".
const QByteArray kAllOff = "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=0\r\nDEFAULT_SET=0\r\nSTEALTH=0\r\n";

TEST(SettingsCodec, WritesFourLinesEndedByCrLf) {
    const struct {
        Settings settings;
        QByteArray bytes;
    } cases[] = {
        {values(0, 0, 0, 0), kAllOff},
        {values(1, 0, 3, 1), "PALLIX_SET_ACTIVE=1\r\nV_EEPROM=0\r\nDEFAULT_SET=C\r\nSTEALTH=1\r\n"},
        {values(0, 1, 15, 0),
         "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=1\r\nDEFAULT_SET=O\r\nSTEALTH=0\r\n"},
        // -16 is what "0" reads as: it is written back as "0".
        {values(0, 0, -16, 0), kAllOff},
        // So is any other value for no default set: "," (-20) would end the field early and move
        // STEALTH=1 out of its place.
        {values(1, 0, -20, 1),
         "PALLIX_SET_ACTIVE=1\r\nV_EEPROM=0\r\nDEFAULT_SET=0\r\nSTEALTH=1\r\n"},
        {values(0, 0, -54, 0), kAllOff},
        {values(0, 5, 20, 9),
         "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=5\r\nDEFAULT_SET=T\r\nSTEALTH=9\r\n"},
        {values(0, 0, 95, 0),
         "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=0\r\nDEFAULT_SET=\x9F\r\nSTEALTH=0\r\n"},
    };
    // DEFAULT_SET is 64 + n: 3 gives 'C', 15 gives 'O', 20 gives 'T', and 95 gives byte 159, 0x9F.
    for (const auto& c : cases) EXPECT_EQ(encode(c.settings), c.bytes);
}

struct ReadCase {
    const char* what;
    QByteArray file;
    bool complete;
    Four read;             // the variables afterwards (each started as 8)
    QByteArray writeBack;  // encode of what was read
};

// The field is chosen by position, not by key. In "keys in another order", the first line
// STEALTH=1 sets PallixSetActive to 1, DEFAULT_SET=B in second place gives VEeprom 0, and the
// third field's '0' gives DefaultSet -16. In the Windows-1252 case, 0xFF is upper-cased to 0x9F,
// and 159 - 64 = 95.
TEST(SettingsCodec, ReadsFourFieldsByPositionFromTheirLastCharacters) {
    const ReadCase cases[] = {
        {"every setting off", kAllOff, true, {0, 0, -16, 0}, kAllOff},
        {"default set C",
         "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=0\r\nDEFAULT_SET=C\r\nSTEALTH=0\r\n",
         true,
         {0, 0, 3, 0},
         "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=0\r\nDEFAULT_SET=C\r\nSTEALTH=0\r\n"},
        {"PX mode as 7",
         "PALLIX_SET_ACTIVE=7\r\nV_EEPROM=0\r\nDEFAULT_SET=0\r\nSTEALTH=0\r\n",
         true,
         {7, 0, -16, 0},
         "PALLIX_SET_ACTIVE=7\r\nV_EEPROM=0\r\nDEFAULT_SET=0\r\nSTEALTH=0\r\n"},
        {"V_EEPROM=5",
         "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=5\r\nDEFAULT_SET=0\r\nSTEALTH=0\r\n",
         true,
         {0, 5, -16, 0},
         "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=5\r\nDEFAULT_SET=0\r\nSTEALTH=0\r\n"},
        {"V_EEPROM=10: only the last character",
         "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=10\r\nDEFAULT_SET=0\r\nSTEALTH=0\r\n",
         true,
         {0, 0, -16, 0},
         kAllOff},
        {"keys in another order",
         "STEALTH=1\r\nDEFAULT_SET=B\r\nV_EEPROM=0\r\nPALLIX_SET_ACTIVE=0\r\n",
         true,
         {1, 0, -16, 0},
         "PALLIX_SET_ACTIVE=1\r\nV_EEPROM=0\r\nDEFAULT_SET=0\r\nSTEALTH=0\r\n"},
        {"three lines: the first three read",
         "PALLIX_SET_ACTIVE=1\r\nV_EEPROM=1\r\nDEFAULT_SET=B\r\n",
         false,
         {1, 1, 2, 8},
         "PALLIX_SET_ACTIVE=1\r\nV_EEPROM=1\r\nDEFAULT_SET=B\r\nSTEALTH=8\r\n"},
        {"an empty third field",
         "PALLIX_SET_ACTIVE=1\r\nV_EEPROM=1\r\n\r\nSTEALTH=1\r\n",
         false,
         {1, 1, 8, 8},
         "PALLIX_SET_ACTIVE=1\r\nV_EEPROM=1\r\nDEFAULT_SET=H\r\nSTEALTH=8\r\n"},
        {"an empty file",
         "",
         false,
         {8, 8, 8, 8},
         "PALLIX_SET_ACTIVE=8\r\nV_EEPROM=8\r\nDEFAULT_SET=H\r\nSTEALTH=8\r\n"},
        {"a letter beyond O",
         "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=0\r\nDEFAULT_SET=T\r\nSTEALTH=0\r\n",
         true,
         {0, 0, 20, 0},
         "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=0\r\nDEFAULT_SET=T\r\nSTEALTH=0\r\n"},
        {"lower case letters and LF line ends",
         "pallix_set_active=1\nv_eeprom=0\ndefault_set=c\nstealth=1",
         true,
         {1, 0, 3, 1},
         "PALLIX_SET_ACTIVE=1\r\nV_EEPROM=0\r\nDEFAULT_SET=C\r\nSTEALTH=1\r\n"},
        {"a comma starts a new field",
         "PALLIX_SET_ACTIVE=1,V_EEPROM=1\r\nDEFAULT_SET=D\r\nSTEALTH=1\r\n",
         true,
         {1, 1, 4, 1},
         "PALLIX_SET_ACTIVE=1\r\nV_EEPROM=1\r\nDEFAULT_SET=D\r\nSTEALTH=1\r\n"},
        {"quoted fields and leading spaces",
         "  \"A=1,\" rest\r\n  V_EEPROM=1\r\n\"E\"\r\nSTEALTH=1 \r\n",
         true,
         {0, 1, 5, 0},
         "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=1\r\nDEFAULT_SET=E\r\nSTEALTH=0\r\n"},
        {"a Windows-1252 letter in upper case",
         "0\r\n0\r\nDEFAULT_SET=\xFF\r\n0\r\n",
         true,
         {0, 0, 95, 0},
         "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=0\r\nDEFAULT_SET=\x9F\r\nSTEALTH=0\r\n"},
        {"lines after the fourth are not read",
         kAllOff + "STEALTH=1\r\n",
         true,
         {0, 0, -16, 0},
         kAllOff},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every field starts at 8 so a field decode did not reach stays 8. An 8 in DefaultSet then
        // encodes as 'H' (64 + 8), as the empty file case shows.
        Settings s = values(8, 8, 8, 8);
        // decode returns true only when all four fields were read: three lines or an empty third
        // field give false, and the fields already read are kept.
        EXPECT_EQ(decode(c.file, s), c.complete);
        EXPECT_EQ(four(s), c.read);
        EXPECT_EQ(encode(s), c.writeBack);
    }
}

TEST(SettingsCodec, MakeProfileVarNamesTheDefaultSet) {
    Settings s;
    const std::pair<short, QString> cases[] = {
        {1, QStringLiteral(" /P A")}, {3, QStringLiteral(" /P C")}, {15, QStringLiteral(" /P O")}};
    for (const auto& [set, profile] : cases) {
        s.DefaultSet = set;
        // ProfileVar is " /P " followed by the default set's letter, 'A' for 1 through 'O' for 15.
        s.MakeProfileVar();
        EXPECT_EQ(s.ProfileVar, profile);
    }
}

class SettingsFileTest : public ::testing::Test {
protected:
    QByteArray fileBytes() {
        QFile onDisk(dir.path() + QStringLiteral("/Pxul3.ini"));
        // A missing file reads as "(missing)", so it cannot be mistaken for an empty one.
        return onDisk.open(QIODevice::ReadOnly) ? onDisk.readAll() : QByteArray("(missing)");
    }

    QTemporaryDir dir;
    FakeDesktop desktop;
    Settings settings;
    // Declared after settings and desktop, which it takes at construction; the file sits directly
    // in dir.path().
    SettingsFile file{settings, desktop, dir.path()};
};

TEST_F(SettingsFileTest, LiesInTheProgramsFolder) {
    EXPECT_EQ(file.path(), dir.path() + QStringLiteral("/Pxul3.ini"));
}

TEST_F(SettingsFileTest, SavingReplacesTheFileWholeAndReadingGetsItBack) {
    settings = values(1, 0, 3, 1);
    // The second save must replace the whole first file and leave Pxul3.ini alone in the folder,
    // with no temporary file. Reading it back gives DefaultSet -16, because 0 was written as "0".
    ASSERT_TRUE(file.SaveSettings());
    settings = values(0, 1, 0, 0);
    ASSERT_TRUE(file.SaveSettings());
    EXPECT_EQ(fileBytes(), "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=1\r\nDEFAULT_SET=0\r\nSTEALTH=0\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Pxul3.ini")});
    settings = values(8, 8, 8, 8);
    EXPECT_TRUE(file.read());
    EXPECT_EQ(four(settings), (Four{0, 1, -16, 0}));
    EXPECT_TRUE(desktop.messages.empty());
}

// Both a missing file and a folder in its place make read return false and leave all four fields
// at 8.
TEST_F(SettingsFileTest, AMissingFileOrAFolderInItsPlaceIsNotRead) {
    settings = values(8, 8, 8, 8);
    EXPECT_FALSE(file.read());
    QDir().mkdir(file.path());
    EXPECT_FALSE(file.read());
    EXPECT_EQ(four(settings), (Four{8, 8, 8, 8}));
}

TEST_F(SettingsFileTest, AFileThatCannotBeWrittenIsToldOncePerRunAndLeftAsItWas) {
    QDir().mkdir(file.path());  // a folder where the file belongs
    // Only the first failed save in a run shows a warning; the second one fails without a further
    // message, and the folder in the file's place is left empty.
    EXPECT_FALSE(file.SaveSettings());
    EXPECT_FALSE(file.SaveSettings());
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.contains(file.path()));
    EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::Warning);
    EXPECT_TRUE(QFileInfo(file.path()).isDir());
    EXPECT_TRUE(QDir(file.path()).isEmpty());
}

TEST_F(SettingsFileTest, AFolderThatIsGoneIsToldWithTheReason) {
    // A SettingsFile aimed at a folder that does not exist fails to save, names the full Pxul3.ini
    // path in its message, and does not create the folder.
    SettingsFile gone(settings, desktop, dir.path() + QStringLiteral("/gone"));
    EXPECT_FALSE(gone.SaveSettings());
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.contains(dir.path() + QStringLiteral("/gone/Pxul3.ini")))
        << desktop.messages[0].text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/gone")));
}

}  // namespace
}  // namespace pallix::test
