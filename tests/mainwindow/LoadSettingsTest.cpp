/*
 * Starts the program against various settings files and checks how start-up restores the modes,
 * the chosen codeset and the log-on entries. Each table case starts from a removed settings file,
 * writes its own if given, and puts both entries. It then starts the program, compares the face,
 * the selector and the file bytes, saves once more, and tears the program down. The other tests
 * cover a default set that is pressed as if clicked, a damaged default codeset, and a settings
 * path that cannot be written.
 */
#include "ModeFixture.h"
#include "QtPrinters.h"

namespace pallix::test {
namespace {

class LoadSettingsTest : public ModeFixture {};

struct LoadCase {
    const char* what;
    std::optional<QByteArray> file;  // the settings file at start-up, if any
    // On this path start-up rewrites the file at once and removes the old entry; otherwise it
    // leaves the file's bytes and the old entry alone.
    bool failurePath;                // the file is rewritten and "Pallix 3.0" removed
    Face face;
    QString selected;        // lbl_CSelect afterwards
    // What one more SaveSettings writes: e.g. PALLIX_SET_ACTIVE=7 comes back as 1, and V_EEPROM=10
    // as 0 since only its last character is read.
    QByteArray writtenBack;  // the file after start-up and one more save
};

TEST_F(LoadSettingsTest, StartUpRestoresTheModesOrRecreatesTheFile) {
    const QByteArray oldEntry = "[Desktop Entry]\nType=Application\nName=Pallix 3.0\nExec=/old\n";
    const QByteArray ownEntry = entryFor("/opt/pallix/pallix-uploader /A /L");
    // With keys in another order the values go by line: the first line's 1 turns PX mode on, and
    // the save writes ini(1, 0, '0', 0).
    const LoadCase cases[] = {
        {"no file: created with every setting off, custom mode", std::nullopt, true, kCustomOnly,
         "--", kAllOff},
        {"DEFAULT_SET=C with V_EEPROM=0: codeset C pressed, its letter and lamp shown",
         ini(0, 0, 'C', 0),
         false,
         {kOn, kOff, kOn30, kOff, kOff, true, true, "C", 1},
         "C",
         ini(0, 0, 'C', 0)},
        {"DEFAULT_SET=C with V_EEPROM=1: only the virtual-EEPROM lamp",
         ini(0, 1, 'C', 0),
         false,
         {kOn, kOff, kOff, kOn, kOff, true, true, {}, 1},
         "--",
         ini(0, 1, 'C', 0)},
        {"STEALTH=1 alone: the stealth lamp lit and the switch usable",
         ini(0, 0, '0', 1),
         false,
         {kOn, kOff, kOff, kOff, kOn, true, true, {}, 1},
         "--",
         ini(0, 0, '0', 1)},
        {"PALLIX_SET_ACTIVE=7: PX mode, written back as 1",
         ini(7, 0, '0', 0),
         false,
         {kOff, kOn, kOff, kOff, kOff, true, false, {}, 0},
         "--",
         ini(1, 0, '0', 0)},
        {"V_EEPROM=5: the lamp dark, written back as 5", ini(0, 5, '0', 0), false, kCustomOnly,
         "--", ini(0, 5, '0', 0)},
        {"V_EEPROM=10: only the last character counts",
         "PALLIX_SET_ACTIVE=0\r\nV_EEPROM=10\r\nDEFAULT_SET=0\r\nSTEALTH=0\r\n", false, kCustomOnly,
         "--", kAllOff},
        {"keys in another order: read by position",
         "STEALTH=1\r\nDEFAULT_SET=B\r\nV_EEPROM=0\r\nPALLIX_SET_ACTIVE=0\r\n",
         false,
         {kOff, kOn, kOff, kOff, kOff, true, false, {}, 0},
         "--",
         ini(1, 0, '0', 0)},
        {"three lines: the three values read are written back, STEALTH=0 added",
         "PALLIX_SET_ACTIVE=1\r\nV_EEPROM=0\r\nDEFAULT_SET=B\r\n", true, kCustomOnly, "--",
         ini(1, 0, 'B', 0)},
        {"DEFAULT_SET=T: no such letter button, written back unchanged", ini(0, 0, 'T', 0), true,
         kCustomOnly, "--", ini(0, 0, 'T', 0)},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(settingsPath());
        if (c.file) writeSettings(*c.file);
        putEntry(kOldEntryFile, oldEntry);
        putEntry(kEntryFile, ownEntry);

        startConnected();
        EXPECT_EQ(face(), c.face);
        EXPECT_EQ(app->window.lbl_CSelect->text(), c.selected);
        // "--" on the selector means no codeset is current.
        EXPECT_EQ(app->codeset.CurrentSet,
                  c.selected == QStringLiteral("--") ? QString() : c.selected);
        EXPECT_EQ(settingsBytes(), c.failurePath ? c.writtenBack : c.file.value());
        EXPECT_EQ(entry(kOldEntryFile).has_value(), !c.failurePath);
        EXPECT_EQ(entry(kEntryFile), ownEntry);  // never touched at start-up
        EXPECT_TRUE(desktop.messages.empty());

        app->modes.SaveSettings();
        EXPECT_EQ(settingsBytes(), c.writtenBack);
        // Ends this case's program so the next one starts afresh.
        TearDown();
    }
}

TEST_F(LoadSettingsTest, TheDefaultSetIsPressedAsIfClicked) {
    // DEFAULT_SET=C with STEALTH=1: start-up should leave the same state as a click on C, with the
    // button released and the animation stopped.
    writeSettings(ini(0, 0, 'C', 1));
    startConnected();
    EXPECT_EQ(app->codeset.CurrentSet, QStringLiteral("C"));
    EXPECT_EQ(app->codeset.CodesetName, app->window.imgPS[2]->toolTip());
    EXPECT_TRUE(app->window.img_PSDark[2]->isHidden());  // pressed and released
    EXPECT_TRUE(app->window.img_EditDark->isHidden());
    EXPECT_TRUE(app->window.img_UploadDark->isHidden());
    EXPECT_FALSE(app->window.tmr_ProfSelAni.isEnabled());
    // Each setting adds its switch to the command line parts: " /P C" and " /S".
    EXPECT_EQ(app->settings.ProfileVar, QStringLiteral(" /P C"));
    EXPECT_EQ(app->settings.StealthVar, QStringLiteral(" /S"));
    EXPECT_EQ(desktop.beeps, 0);
}

TEST_F(LoadSettingsTest, ADefaultSetWhoseFileCannotBeLoadedTakesTheFailurePath) {
    // A C.pxz that cannot be read as a codeset makes the default set fail. Start-up then takes the
    // failure path: the selector stays at "--", the file is rewritten with the same bytes and the
    // old entry is removed.
    QFile damaged(folder.configPath() + QStringLiteral("C.pxz"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("\"HALF A CODESET\"\r\n");
    damaged.close();
    writeSettings(ini(1, 0, 'C', 0));
    putEntry(kOldEntryFile, "[Desktop Entry]\nType=Application\nName=Pallix 3.0\nExec=/old\n");
    startConnected();
    EXPECT_EQ(app->window.lbl_CSelect->text(), QStringLiteral("--"));
    EXPECT_EQ(face(), kCustomOnly);
    EXPECT_EQ(settingsBytes(), ini(1, 0, 'C', 0));
    EXPECT_FALSE(entry(kOldEntryFile));
    EXPECT_EQ(desktop.messages.size(), 1u);  // the codeset store's report of the damaged file
}

TEST_F(LoadSettingsTest, ASettingsFileThatCannotBeWrittenIsToldOnceAndTheProgramGoesOn) {
    // A folder at the settings path can be neither read nor written; the one message must name
    // that path in native form.
    QDir().mkdir(settingsPath());  // a folder where the file belongs: neither read nor written
    startConnected();
    EXPECT_EQ(face(), kCustomOnly);
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.contains(QDir::toNativeSeparators(settingsPath())));

    // Later clicks give no further message; VEEPROM still writes the log-on entry with /A /L, and
    // PX mode sets CustomMode to 0.
    act({"PXMode", "VEEPROM"});
    EXPECT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(app->CustomMode, 0);
    EXPECT_EQ(entry(), entryFor("/opt/pallix/pallix-uploader /A /L"));
    EXPECT_TRUE(QFileInfo(settingsPath()).isDir());
}

}  // namespace
}  // namespace pallix::test
