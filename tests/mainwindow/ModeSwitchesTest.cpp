/*
 * Checks what the mode switches on the main window do after a connected start-up: which lamps are
 * lit, what the settings file holds, whether an autostart log-on entry exists and which Exec line
 * it has, and how many beeps sound. Each row of a table starts from its own settings file and
 * entry, replays a list of named actions through the fixture's act, and then compares all four
 * results at once. Two further tests cover quoting a program path that holds a space and reloading
 * the switches after a restart.
 */
#include "ModeFixture.h"
#include "QtPrinters.h"

namespace pallix::test {
namespace {

// Adds nothing to ModeFixture, which provides every helper used here: start-up, act, face, entry,
// settingsBytes and the desktop counters.
class ModeSwitchesTest : public ModeFixture {};

// One row of the switch table: the state before, the clicks, and everything expected afterwards.
struct SwitchCase {
    const char* what;
    std::optional<QByteArray> file;   // the settings file at start-up, if any
    std::optional<QByteArray> entry;  // the log-on entry before, if any
    // Names handed to act in order; besides switch names there are entries such as "fail" and
    // "select C".
    std::vector<std::string> actions;
    // The lamps expected afterwards, compared whole against face().
    Face face;
    std::optional<QByteArray> exec;  // the entry's Exec line afterwards; none: no entry
    QByteArray settings;             // the settings file afterwards
    // Beeps counted from this row's own start-up only, because the loop zeroes the counter after
    // each row.
    int beeps;
};

TEST_F(ModeSwitchesTest, EachClickUpdatesLampsSettingsFileAndLogOnEntry) {
    // Only the fourth ini argument is set, which is what the row named "STEALTH=1 alone" starts
    // from.
    const QByteArray stealthOnly = ini(0, 0, '0', 1);
    // An entry already present at start-up, so the V_EEPROM=5 rows can show the first click
    // removing it and the second click rewriting it.
    const QByteArray oldCommand = entryFor("/opt/pallix/pallix-uploader /P A /A /L");
    const SwitchCase cases[] = {
        {"the lit key-set switch beeps", {}, {}, {"CustMode"}, kCustomOnly, {}, kAllOff, 1},
        {"key-set switches beep without a connection",
         {},
         {},
         {"fail", "PXMode", "CustMode"},
         kCustomOnly,
         {},
         kAllOff,
         2},
        {"PX mode",
         {},
         {},
         {"PXMode"},
         {kOff, kOn, kOff, kOff, kOff, true, false, {}, 0},
         {},
         ini(1, 0, '0', 0),
         0},
        {"PX mode and back", {}, {}, {"PXMode", "CustMode"}, kCustomOnly, {}, kAllOff, 0},
        {"the default set needs a chosen codeset", {}, {}, {"DefSet"}, kCustomOnly, {}, kAllOff, 1},
        {"stealth is unavailable without a log-on mode",
         {},
         {},
         {"Stealth"},
         kCustomOnly,
         {},
         kAllOff,
         0},
        {"default set on",
         {},
         {},
         {"select C", "DefSet"},
         {kOn, kOff, kOn, kOff, kOff, true, true, "C", 1},
         "/opt/pallix/pallix-uploader /P C /A /L",
         ini(0, 0, 'C', 0),
         0},
        {"default set on and off",
         {},
         {},
         {"select C", "DefSet", "DefSet"},
         {kOn, kOff, kOff, kOff, kOff, false, false, {}, 1},
         {},
         kAllOff,
         0},
        {"default set on while virtual EEPROM is on",
         {},
         {},
         {"VEEPROM", "select C", "DefSet"},
         {kOn, kOff, kOn, kOff, kOff, true, true, "C", 1},
         "/opt/pallix/pallix-uploader /P C /A /L",
         ini(0, 0, 'C', 0),
         0},
        {"virtual EEPROM on while the default set is on",
         {},
         {},
         {"select C", "DefSet", "VEEPROM"},
         {kOn, kOff, kOff, kOn30, kOff, true, true, {}, 1},
         "/opt/pallix/pallix-uploader /A /L",
         ini(0, 1, '0', 0),
         0},
        {"virtual EEPROM works without a connection",
         {},
         {},
         {"fail", "VEEPROM"},
         {kOn, kOff, kOff, kOn30, kOff, true, true, {}, 1},
         "/opt/pallix/pallix-uploader /A /L",
         ini(0, 1, '0', 0),
         0},
        {"virtual EEPROM on and off",
         {},
         {},
         {"VEEPROM", "VEEPROM"},
         {kOn, kOff, kOff, kOff, kOff, false, false, {}, 1},
         {},
         kAllOff,
         0},
        {"stealth with the default set",
         {},
         {},
         {"select C", "DefSet", "Stealth"},
         {kOn, kOff, kOn, kOff, kOn, true, true, "C", 1},
         "/opt/pallix/pallix-uploader /P C /A /L /S",
         ini(0, 0, 'C', 1),
         0},
        {"stealth on, then the log-on mode off: the lamp hidden, stealth kept",
         {},
         {},
         {"select C", "DefSet", "Stealth", "DefSet"},
         {kOn, kOff, kOff, kOff, kOn, false, false, {}, 1},
         {},
         ini(0, 0, '0', 1),
         0},
        {"...and a log-on mode on again: the lamp lit, /S registered",
         {},
         {},
         {"select C", "DefSet", "Stealth", "DefSet", "VEEPROM"},
         {kOn, kOff, kOff, kOn30, kOn, true, true, {}, 1},
         "/opt/pallix/pallix-uploader /A /L /S",
         ini(0, 1, '0', 1),
         0},
        {"stealth with virtual EEPROM: no /P",
         {},
         {},
         {"VEEPROM", "Stealth"},
         {kOn, kOff, kOff, kOn30, kOn, true, true, {}, 1},
         "/opt/pallix/pallix-uploader /A /L /S",
         ini(0, 1, '0', 1),
         0},
        {"stealth on and off",
         {},
         {},
         {"VEEPROM", "Stealth", "Stealth"},
         {kOn, kOff, kOff, kOn30, kOff, true, true, {}, 1},
         "/opt/pallix/pallix-uploader /A /L",
         ini(0, 1, '0', 0),
         0},
        {"STEALTH=1 alone: the switch registers the command without /P",
         stealthOnly,
         {},
         {"Stealth"},
         {kOn, kOff, kOff, kOff, kOff, true, true, {}, 1},
         "/opt/pallix/pallix-uploader /A /L",
         kAllOff,
         0},
        {"V_EEPROM=5: the first click switches off and removes the entry",
         ini(0, 5, '0', 0),
         oldCommand,
         {"VEEPROM"},
         {kOn, kOff, kOff, kOff, kOff, false, false, {}, 1},
         {},
         kAllOff,
         0},
        {"V_EEPROM=5: the second click switches on",
         ini(0, 5, '0', 0),
         oldCommand,
         {"VEEPROM", "VEEPROM"},
         {kOn, kOff, kOff, kOn30, kOff, true, true, {}, 1},
         "/opt/pallix/pallix-uploader /A /L",
         ini(0, 1, '0', 0),
         0},
        {"the default set keeps its letter when another codeset is chosen",
         {},
         {},
         {"select C", "DefSet", "select E"},
         {kOn, kOff, kOn, kOff, kOff, true, true, "C", 1},
         "/opt/pallix/pallix-uploader /P C /A /L",
         ini(0, 0, 'C', 0),
         0},
        {"...until it is switched off and on again",
         {},
         {},
         {"select C", "DefSet", "select E", "DefSet", "DefSet"},
         {kOn, kOff, kOn, kOff, kOff, true, true, "E", 1},
         "/opt/pallix/pallix-uploader /P E /A /L",
         ini(0, 0, 'E', 0),
         0},
    };
    // Rows do not depend on one another: each one clears the files, starts the program, and shuts
    // it down again.
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous row's settings file and log-on entry; without this, a row that
        // expects no entry would see the one the row before it wrote.
        QFile::remove(settingsPath());
        QDir(autostart()).removeRecursively();
        if (c.file) writeSettings(*c.file);
        if (c.entry) putEntry(kEntryFile, *c.entry);

        startConnected();
        act(c.actions);
        EXPECT_EQ(face(), c.face);
        // No expected Exec line means the entry must be absent, not merely empty.
        EXPECT_EQ(entry(), c.exec ? std::optional(entryFor(*c.exec)) : std::nullopt);
        EXPECT_EQ(settingsBytes(), c.settings);
        EXPECT_EQ(desktop.beeps, c.beeps);
        EXPECT_TRUE(desktop.messages.empty());
        // Shuts the program down by hand so that the next row's startConnected begins from a fresh
        // start.
        TearDown();
        // Zeroed here so each row's expected beep count covers its own clicks alone.
        desktop.beeps = 0;
    }
}

TEST_F(ModeSwitchesTest, TheStartCommandQuotesAProgramPathWithASpace) {
    startConnected();
    // Set after start-up but before the clicks, so the entry those clicks write uses this folder
    // and file name.
    app->startUp.program = {QStringLiteral("/home/pat/Pallix Uploader"),
                            QStringLiteral("pallix-uploader")};
    act({"select B", "DefSet", "Stealth"});
    EXPECT_EQ(entry(), entryFor("\"/home/pat/Pallix Uploader/pallix-uploader\" /P B /A /L /S"));
    // With false the command leaves out the /P part, even though the entry written above carries
    // /P B.
    EXPECT_EQ(app->modes.startCommand(false),
              QStringLiteral("\"/home/pat/Pallix Uploader/pallix-uploader\" /A /L /S"));
}

TEST_F(ModeSwitchesTest, TheSettingsSurviveARestart) {
    startConnected();
    act({"PXMode", "select D", "DefSet", "Stealth"});
    // The lamps as they were just before shutdown, used as the baseline for the restored state.
    const Face before = face();
    TearDown();
    startConnected();
    EXPECT_EQ(app->window.lbl_CSelect->text(), QStringLiteral("D"));
    // Restored as start-up shows them: the default-set lamp in its start-up colour.
    Face expected = before;
    expected.defSet = kOn30;
    EXPECT_EQ(face(), expected);
    // The log-on entry from the earlier run is still in place and unchanged after the restart.
    EXPECT_EQ(entry(), entryFor("/opt/pallix/pallix-uploader /P D /A /L /S"));
}

}  // namespace
}  // namespace pallix::test
