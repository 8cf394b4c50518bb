#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <set>

#include "ShippedRoles.h"
#include "keys/BoardTerminals.h"
#include "keys/Emulators.h"
#include "keys/KeyPositions.h"
#include "keys/Roles.h"
#include "keys/RolesFile.h"
#include "platform/RegularFile.h"

namespace pallix::test {
namespace {

using emulators::Emulator;
using roles::Action;
using roles::Command;
using roles::playerRole;

// The default roles are what MAME's defaults make of the shipped codeset A: each input whose key
// is MAME's default for a role's function has that role, with the exceptions that README names.
TEST(Roles, TheDefaultsFollowMamesKeysInTheShippedArcadeCodeset) {
    std::map<int, roles::Role> mame;
    for (const MameDefault& d : kMameDefaults) mame[d.key] = d.role;
    const Codeset a = shipped('A');
    const std::map<int, roles::Role> exceptions = defaultRoleExceptions();
    for (int input = 0; input < Codeset::kInputs; ++input) {
        const int key = a.KeyPos[std::size_t(input)];
        roles::Role expected = mame.count(key) ? mame[key] : roles::kNone;
        if (exceptions.count(input)) expected = exceptions.at(input);
        EXPECT_EQ(roles::defaults()[std::size_t(input)], expected)
            << board::inputName(input).toStdString() << " sends key " << key;
    }
}

TEST(Roles, TokensAndNamesRoundTrip) {
    std::set<QString> tokens, names;
    for (roles::Role role = roles::kNone; role < roles::kRoles; ++role) {
        EXPECT_EQ(roles::fromToken(roles::token(role)), role);
        tokens.insert(roles::token(role));
        names.insert(roles::displayName(role));
    }
    EXPECT_EQ(tokens.size(), std::size_t(roles::kRoles + 1));
    EXPECT_EQ(names.size(), std::size_t(roles::kRoles + 1));
    EXPECT_EQ(roles::displayName(playerRole(3, Action::Button7)),
              QStringLiteral("Player 3 Button 7"));
    EXPECT_EQ(roles::token(roles::commandRole(Command::SaveState)), QStringLiteral("SAVE_STATE"));
    EXPECT_FALSE(roles::fromToken(QStringLiteral("P5_UP")));
}

TEST(RolesFile, WritesAndReadsBackEveryRole) {
    roles::InputRoles all;
    for (int input = 0; input < Codeset::kInputs; ++input)
        all[std::size_t(input)] = input % (roles::kRoles + 1) - 1;
    const QByteArray bytes = roles::encode(all);
    EXPECT_TRUE(bytes.startsWith(";"));
    // The first inputs in the file's order, with the roles that the table above gives them.
    EXPECT_TRUE(bytes.contains("\r\nU1=NONE\r\nR2=P1_UP\r\nD1=P1_DOWN\r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("\r\nC SHIFTED="));
    EXPECT_EQ(roles::decode(bytes).roles, all);
    // Spaces, LF alone, another order and comments are read.
    QByteArray loose = bytes;
    loose.replace("\r\n", "\n");
    loose.replace("=", " = ");
    QList<QByteArray> lines = loose.split('\n');
    std::reverse(lines.begin(), lines.end());
    EXPECT_EQ(roles::decode(lines.join("\n") + "\n; end\n").roles, all);
}

// A damaged file: what is wrong and where, and nothing of it is taken.
TEST(RolesFile, ADamagedFileIsReportedAndTheDefaultsAreUsed) {
    const QByteArray good = roles::encode(roles::defaults());
    const struct {
        QByteArray bytes;
        int line;
        const char* reason;
    } cases[] = {
        {QByteArray(good).replace("U1=P1_UP", "U1 P1_UP"), 2, "has no \"=\""},
        {QByteArray(good).replace("U1=P1_UP", "U9=P1_UP"), 2, "\"U9\" is no input"},
        {QByteArray(good).replace("U1=P1_UP", "U1=P5_UP"), 2, "\"P5_UP\" is no role"},
        {good + "U1=NONE\r\n", 74, "input U1 is named twice"},
        {QByteArray(good).replace("U1=P1_UP\r\n", ""), 0, "input U1 is missing"},
        {QByteArray(good).replace("P1_UP", "P1_\xe9UP"), 0, "not ASCII"},
        {QByteArray(), 0, "input U1 is missing"},
    };
    for (const auto& c : cases) {
        const roles::Decoded decoded = roles::decode(c.bytes);
        EXPECT_FALSE(decoded.roles) << c.reason;
        EXPECT_EQ(decoded.line, c.line) << c.reason;
        EXPECT_TRUE(decoded.reason.contains(QLatin1String(c.reason)))
            << decoded.reason.toStdString();
    }

    QTemporaryDir dir;
    const QString path = roles::rolesFilePath(dir.path());
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Pxul3Roles.ini")));
    // Missing: the defaults, nothing said.
    roles::RolesRead read = roles::readRolesFile(path);
    EXPECT_EQ(read.roles, roles::defaults());
    EXPECT_FALSE(read.fromFile);
    EXPECT_TRUE(read.problem.isEmpty());
    // Damaged: the defaults, the file named and left as it is.
    const QByteArray damaged = QByteArray(good).replace("U1=P1_UP", "U1=SIDEWAYS");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    read = roles::readRolesFile(path);
    EXPECT_EQ(read.roles, roles::defaults());
    EXPECT_FALSE(read.fromFile);
    EXPECT_TRUE(read.problem.contains(path + QStringLiteral(" is damaged at line 2")))
        << read.problem.toStdString();
    EXPECT_TRUE(read.problem.contains(QStringLiteral("default roles are used")));
    EXPECT_EQ(readRegularFile(path, 1 << 16).bytes, damaged);
    // Written and read back.
    roles::InputRoles changed = roles::defaults();
    changed[0] = roles::commandRole(Command::LoadState);
    EXPECT_EQ(roles::writeRolesFile(path, changed), QString());
    read = roles::readRolesFile(path);
    EXPECT_TRUE(read.fromFile);
    EXPECT_EQ(read.roles, changed);
}

// Every key the editor can offer has a name in both emulators' tables, and no name stands for
// two keys (but the backslash, which keys 29 and 42 both send).
TEST(Emulators, EveryAssignableKeyHasANameInBothTables) {
    std::set<int> shown;
    for (const keys::KeyPosition& key : keys::table())
        if (key.shown) shown.insert(key.number);
    std::set<int> named;
    for (const emulators::KeyNames& names : emulators::keyNames()) named.insert(names.position);
    EXPECT_EQ(named, shown);
    for (const Emulator emulator : {Emulator::Mame, Emulator::RetroArch}) {
        std::map<QString, int> positions;
        for (const emulators::KeyNames& names : emulators::keyNames()) {
            const QString name = emulators::keyName(emulator, names.position);
            EXPECT_FALSE(name.isEmpty()) << names.position;
            if (positions.count(name) && name != QLatin1String("KEYCODE_BACKSLASH") &&
                name != QLatin1String("backslash"))
                ADD_FAILURE() << name.toStdString() << " twice";
            positions[name] = names.position;
        }
        // Positions that are no key the editor offers have no name, never a guessed one.
        for (int position : {0, 30, 90, 124, 130, -1})
            EXPECT_TRUE(emulators::keyName(emulator, position).isEmpty()) << position;
    }
}

// A small codeset with a few roles, to the byte: D (the desktop set) with player 1's stick up,
// button 1 on both layers of terminal 1 (Enter and, shifted, F1), Exit on I (L GUI) and a
// hand-made key 0 on the shifted I, Menu on O (F2) and the shifted K (F7).
class SmallExport : public ::testing::Test {
protected:
    void SetUp() override {
        codeset = shipped('D');
        roles.fill(roles::kNone);
        roles[std::size_t(inputOf("U1"))] = playerRole(1, Action::Up);
        roles[std::size_t(inputOf("1"))] = playerRole(1, Action::Button1);
        roles[std::size_t(inputOf("1", true))] = playerRole(1, Action::Button1);
        roles[std::size_t(inputOf("I"))] = roles::commandRole(Command::Exit);
        roles[std::size_t(inputOf("I", true))] = roles::commandRole(Command::Exit);
        roles[std::size_t(inputOf("O"))] = roles::commandRole(Command::Menu);
        codeset.KeyPos[std::size_t(inputOf("1", true))] = 112;
        codeset.KeyPos[std::size_t(inputOf("I", true))] = 0;
    }
    Codeset codeset;
    roles::InputRoles roles;
};

TEST_F(SmallExport, MameFileToTheByte) {
    const emulators::Export result = emulators::exportFor(Emulator::Mame, codeset, roles);
    const QStringList notes{"I (shifted) (Exit) sends key 0, which MAME cannot bind: left out."};
    EXPECT_EQ(result.notes, notes);
    EXPECT_EQ(QString::fromUtf8(result.file).toStdString(),
              R"(<?xml version="1.0"?>
<!--
Pallix Uploader: codeset D "DESKTOP" for MAME, by the roles of the panel's inputs.
Put it in a folder of MAME's ctrlrpath as NAME.cfg and start MAME with -ctrlr NAME.
Left out:
  I (shifted) (Exit) sends key 0, which MAME cannot bind: left out.
Keys that MAME takes for its own functions and no role rebinds:
  F7 from N (normal), N (shifted) with L Shift from H (normal), 8 (normal), H (shifted), 8 (shifted): MAME's Save State
  F7 from N (normal), N (shifted): MAME's Load State
  F3 from Q (normal), Q (shifted) with L Shift from H (normal), 8 (normal), H (shifted), 8 (shifted): MAME's Reset Machine
  F3 from Q (normal), Q (shifted): MAME's Soft Reset
  F4 from S (normal), S (shifted): MAME's Show Decoded Graphics
  F6 from W (normal), W (shifted): MAME's Toggle Cheat
  F8 from P (normal), P (shifted): MAME's Frameskip Dec
  F9 from R (normal), R (shifted): MAME's Frameskip Inc
  F10 from T (normal), T (shifted): MAME's Throttle
  F11 from V (normal), V (shifted): MAME's Show FPS
  F11 from V (normal), V (shifted) with L Shift from H (normal), 8 (normal), H (shifted), 8 (shifted): MAME's Show Profiler
  F12 from X (normal), X (shifted): MAME's Save Snapshot
  F12 from X (normal), X (shifted) with L Shift from H (normal), 8 (normal), H (shifted), 8 (shifted): MAME's Record MNG
  Pdn from D2: MAME's Fast Forward
  Enter from A (normal), 1 (normal), A (shifted) with L Alt from G (normal), 7 (normal), G (shifted), 7 (shifted): MAME's Toggle Fullscreen
  F12 from X (normal), X (shifted) with L Shift from H (normal), 8 (normal), H (shifted), 8 (shifted) with L Alt from G (normal), 7 (normal), G (shifted), 7 (shifted): MAME's Record Rendered Video
-->
<mameconfig version="10">
    <system name="default">
        <input>
            <port type="P1_JOYSTICK_UP">
                <newseq type="standard">KEYCODE_UP</newseq>
            </port>
            <port type="P1_BUTTON1">
                <newseq type="standard">KEYCODE_ENTER OR KEYCODE_F1</newseq>
            </port>
            <port type="UI_CONFIGURE">
                <newseq type="standard">KEYCODE_F2</newseq>
            </port>
            <port type="UI_CANCEL">
                <newseq type="standard">KEYCODE_LWIN</newseq>
            </port>
        </input>
    </system>
</mameconfig>
)");
}

TEST_F(SmallExport, RetroArchFileToTheByte) {
    const emulators::Export result = emulators::exportFor(Emulator::RetroArch, codeset, roles);
    EXPECT_EQ(
        result.notes,
        QStringList({"1 (shifted) (Player 1 Button 1) sends F1, but RetroArch binds one key "
                     "to Player 1 Button 1, Enter here: left out.",
                     "I (shifted) (Exit) sends key 0, which RetroArch cannot bind: left out."}));
    EXPECT_EQ(
        QString::fromUtf8(result.file).toStdString(),
        R"(# Pallix Uploader: codeset D "DESKTOP" for RetroArch, by the roles of the panel's inputs.
# Give it to RetroArch with --appendconfig FILE, or copy its lines into retroarch.cfg.
# Left out:
#   1 (shifted) (Player 1 Button 1) sends F1, but RetroArch binds one key to Player 1 Button 1, Enter here: left out.
#   I (shifted) (Exit) sends key 0, which RetroArch cannot bind: left out.
# Keys that RetroArch takes for its own functions and no role rebinds:
#   F2 from O (normal), O (shifted): RetroArch's Save State
#   F4 from S (normal), S (shifted): RetroArch's Load State
#   Space from D (normal), 4 (normal), D (shifted), 4 (shifted): RetroArch's Fast-Forward
#   F3 from Q (normal), Q (shifted): RetroArch's FPS Display
#   F5 from U (normal), U (shifted): RetroArch's Desktop Menu
#   F6 from W (normal), W (shifted): RetroArch's Previous Save Slot
#   F7 from N (normal), N (shifted): RetroArch's Next Save Slot
#   F8 from P (normal), P (shifted): RetroArch's Screenshot
#   F9 from R (normal), R (shifted): RetroArch's Audio Mute
#   F11 from V (normal), V (shifted): RetroArch's Grab Mouse
input_player1_up = "up"
input_player1_a = "enter"
input_menu_toggle = "f2"
input_exit_emulator = "lsuper"
)");
}

// The keys each emulator keeps for itself: the functions that a role rebinds are left out, and
// each entry names the inputs, the key and the function.
TEST(Emulators, CollisionsOfTheShippedCodesets) {
    const Codeset b = shipped('B');
    // B sends Esc from the coin of codeset A's layout; the default roles rebind MAME's and
    // RetroArch's Exit to B's keys for it, so Esc is no collision, but Space is RetroArch's.
    const QStringList mameB = emulators::collisions(Emulator::Mame, b, roles::defaults());
    const QStringList retroB = emulators::collisions(Emulator::RetroArch, b, roles::defaults());
    EXPECT_FALSE(mameB.join(u'\n').contains(QStringLiteral("Esc")));
    EXPECT_TRUE(retroB.contains(QStringLiteral("Space from 1 (normal): RetroArch's Fast-Forward")))
        << retroB.join(u'\n').toStdString();
    EXPECT_TRUE(mameB.contains(QStringLiteral("F9 from 2 (shifted): MAME's Frameskip Inc")));
    // Without roles, every one of the emulators' own keys is a collision.
    roles::InputRoles none;
    none.fill(roles::kNone);
    const QStringList mameA = emulators::collisions(Emulator::Mame, shipped('A'), none);
    for (const char* entry :
         {"Esc from M (normal), M (shifted), I (shifted), J (shifted): MAME's UI Cancel (leaves "
          "the game)",
          "Tab from Q (normal), A (shifted), 1 (shifted), Q (shifted): MAME's Config Menu",
          "P from O (normal), O (shifted), K (shifted), L (shifted): MAME's Pause"})
        EXPECT_TRUE(mameA.contains(QLatin1String(entry))) << entry << '\n'
                                                          << mameA.join(u'\n').toStdString();
    const QStringList retroD = emulators::collisions(Emulator::RetroArch, shipped('D'), none);
    EXPECT_TRUE(retroD.contains(QStringLiteral(
        "Esc from B (normal), 2 (normal), B (shifted), 2 (shifted): RetroArch's Quit")))
        << retroD.join(u'\n').toStdString();
}

}  // namespace
}  // namespace pallix::test
