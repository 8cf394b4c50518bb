/*
 * Turns a codeset's key positions and the roles given to the panel's inputs into a controller file
 * for MAME or RetroArch. exportFor drives the work. bindsOf groups each role's inputs by their
 * keys' emulator names and notes the keys it must leave out. collisions finds the emulator's own
 * functions whose keys the panel sends and that no role rebinds. mameFile or retroArchFile then
 * writes the binds under a comment header that repeats the notes and collisions. Key names come
 * from one table indexed by keyboard position and read in both directions, and writeExport writes
 * the result and reports a failed write.
 */
#include "Emulators.h"

#include <QList>
#include <map>
#include <set>

#include "BoardTerminals.h"
#include "KeyPositions.h"
#include "platform/RegularFile.h"

namespace pallix::emulators {
namespace {

// Every key of the editor's keyboard. Key 42, the international key beside Enter, sends the
// backslash key's scan code on the keyboard line, so both emulators see a backslash.
constexpr std::array<KeyNames, keys::kShownKeys> kKeyNames{{
    {1, "KEYCODE_TILDE", "tilde"},
    {2, "KEYCODE_1", "num1"},
    {3, "KEYCODE_2", "num2"},
    {4, "KEYCODE_3", "num3"},
    {5, "KEYCODE_4", "num4"},
    {6, "KEYCODE_5", "num5"},
    {7, "KEYCODE_6", "num6"},
    {8, "KEYCODE_7", "num7"},
    {9, "KEYCODE_8", "num8"},
    {10, "KEYCODE_9", "num9"},
    {11, "KEYCODE_0", "num0"},
    {12, "KEYCODE_MINUS", "minus"},
    {13, "KEYCODE_EQUALS", "equals"},
    {15, "KEYCODE_BACKSPACE", "backspace"},
    {16, "KEYCODE_TAB", "tab"},
    {17, "KEYCODE_Q", "q"},
    {18, "KEYCODE_W", "w"},
    {19, "KEYCODE_E", "e"},
    {20, "KEYCODE_R", "r"},
    {21, "KEYCODE_T", "t"},
    {22, "KEYCODE_Y", "y"},
    {23, "KEYCODE_U", "u"},
    {24, "KEYCODE_I", "i"},
    {25, "KEYCODE_O", "o"},
    {26, "KEYCODE_P", "p"},
    {27, "KEYCODE_OPENBRACE", "leftbracket"},
    {28, "KEYCODE_CLOSEBRACE", "rightbracket"},
    {29, "KEYCODE_BACKSLASH", "backslash"},
    {31, "KEYCODE_A", "a"},
    {32, "KEYCODE_S", "s"},
    {33, "KEYCODE_D", "d"},
    {34, "KEYCODE_F", "f"},
    {35, "KEYCODE_G", "g"},
    {36, "KEYCODE_H", "h"},
    {37, "KEYCODE_J", "j"},
    {38, "KEYCODE_K", "k"},
    {39, "KEYCODE_L", "l"},
    {40, "KEYCODE_COLON", "semicolon"},
    {41, "KEYCODE_QUOTE", "quote"},
    {42, "KEYCODE_BACKSLASH", "backslash"},
    {43, "KEYCODE_ENTER", "enter"},
    {44, "KEYCODE_LSHIFT", "shift"},
    {46, "KEYCODE_Z", "z"},
    {47, "KEYCODE_X", "x"},
    {48, "KEYCODE_C", "c"},
    {49, "KEYCODE_V", "v"},
    {50, "KEYCODE_B", "b"},
    {51, "KEYCODE_N", "n"},
    {52, "KEYCODE_M", "m"},
    {53, "KEYCODE_COMMA", "comma"},
    {54, "KEYCODE_STOP", "period"},
    {55, "KEYCODE_SLASH", "slash"},
    {57, "KEYCODE_RSHIFT", "rshift"},
    {58, "KEYCODE_LCONTROL", "ctrl"},
    {60, "KEYCODE_LALT", "alt"},
    {61, "KEYCODE_SPACE", "space"},
    {62, "KEYCODE_RALT", "ralt"},
    {64, "KEYCODE_RCONTROL", "rctrl"},
    {75, "KEYCODE_INSERT", "insert"},
    {76, "KEYCODE_DEL", "del"},
    {79, "KEYCODE_LEFT", "left"},
    {80, "KEYCODE_HOME", "home"},
    {81, "KEYCODE_END", "end"},
    {83, "KEYCODE_UP", "up"},
    {84, "KEYCODE_DOWN", "down"},
    {85, "KEYCODE_PGUP", "pageup"},
    {86, "KEYCODE_PGDN", "pagedown"},
    {89, "KEYCODE_RIGHT", "right"},
    {91, "KEYCODE_7PAD", "keypad7"},
    {92, "KEYCODE_4PAD", "keypad4"},
    {93, "KEYCODE_1PAD", "keypad1"},
    {96, "KEYCODE_8PAD", "keypad8"},
    {97, "KEYCODE_5PAD", "keypad5"},
    {98, "KEYCODE_2PAD", "keypad2"},
    {99, "KEYCODE_0PAD", "keypad0"},
    {100, "KEYCODE_ASTERISK", "multiply"},
    {101, "KEYCODE_9PAD", "keypad9"},
    {102, "KEYCODE_6PAD", "keypad6"},
    {103, "KEYCODE_3PAD", "keypad3"},
    {104, "KEYCODE_DELPAD", "kp_period"},
    {105, "KEYCODE_MINUSPAD", "subtract"},
    {106, "KEYCODE_PLUSPAD", "add"},
    {108, "KEYCODE_ENTERPAD", "kp_enter"},
    {110, "KEYCODE_ESC", "escape"},
    {112, "KEYCODE_F1", "f1"},
    {113, "KEYCODE_F2", "f2"},
    {114, "KEYCODE_F3", "f3"},
    {115, "KEYCODE_F4", "f4"},
    {116, "KEYCODE_F5", "f5"},
    {117, "KEYCODE_F6", "f6"},
    {118, "KEYCODE_F7", "f7"},
    {119, "KEYCODE_F8", "f8"},
    {120, "KEYCODE_F9", "f9"},
    {121, "KEYCODE_F10", "f10"},
    {122, "KEYCODE_F11", "f11"},
    {123, "KEYCODE_F12", "f12"},
    {127, "KEYCODE_LWIN", "lsuper"},
    {128, "KEYCODE_RWIN", "rsuper"},
    {129, "KEYCODE_MENU", "menu"},
}};

// MAME's functions that act while a game runs, with their default keys (the keyboard's part of
// MAME 0.251's default sequences).
constexpr OwnFunction kMameFunctions[] = {
    {"UI_CANCEL", "UI Cancel (leaves the game)", "KEYCODE_ESC"},
    {"UI_CONFIGURE", "Config Menu", "KEYCODE_TAB NOT KEYCODE_LALT NOT KEYCODE_RALT"},
    {"UI_PAUSE", "Pause", "KEYCODE_P NOT KEYCODE_LSHIFT NOT KEYCODE_RSHIFT"},
    {"UI_PAUSE_SINGLE", "Pause - Single Step",
     "KEYCODE_P KEYCODE_LSHIFT OR KEYCODE_P KEYCODE_RSHIFT"},
    {"UI_SAVE_STATE", "Save State", "KEYCODE_F7 KEYCODE_LSHIFT OR KEYCODE_F7 KEYCODE_RSHIFT"},
    {"UI_LOAD_STATE", "Load State", "KEYCODE_F7 NOT KEYCODE_LCONTROL NOT KEYCODE_LSHIFT"},
    {"UI_ON_SCREEN_DISPLAY", "On Screen Display",
     "KEYCODE_TILDE NOT KEYCODE_LSHIFT NOT KEYCODE_RSHIFT"},
    {"UI_REWIND_SINGLE", "Rewind - Single Step", "KEYCODE_TILDE KEYCODE_LSHIFT"},
    {"UI_RESET_MACHINE", "Reset Machine", "KEYCODE_F3 KEYCODE_LSHIFT OR KEYCODE_F3 KEYCODE_RSHIFT"},
    {"UI_SOFT_RESET", "Soft Reset", "KEYCODE_F3 NOT KEYCODE_LCONTROL NOT KEYCODE_LSHIFT"},
    {"UI_SHOW_GFX", "Show Decoded Graphics", "KEYCODE_F4 NOT KEYCODE_LCONTROL"},
    {"UI_TOGGLE_CHEAT", "Toggle Cheat", "KEYCODE_F6 NOT KEYCODE_LCONTROL"},
    {"UI_FRAMESKIP_DEC", "Frameskip Dec", "KEYCODE_F8"},
    {"UI_FRAMESKIP_INC", "Frameskip Inc", "KEYCODE_F9"},
    {"UI_THROTTLE", "Throttle", "KEYCODE_F10 NOT KEYCODE_LCONTROL"},
    {"UI_SHOW_FPS", "Show FPS", "KEYCODE_F11 NOT KEYCODE_LSHIFT"},
    {"UI_SHOW_PROFILER", "Show Profiler", "KEYCODE_F11 KEYCODE_LSHIFT"},
    {"UI_SNAPSHOT", "Save Snapshot", "KEYCODE_F12 NOT KEYCODE_LSHIFT"},
    {"UI_RECORD_MNG", "Record MNG", "KEYCODE_F12 KEYCODE_LSHIFT NOT KEYCODE_LCONTROL"},
    {"UI_RECORD_AVI", "Record AVI", "KEYCODE_F12 KEYCODE_LSHIFT KEYCODE_LCONTROL"},
    {"UI_FAST_FORWARD", "Fast Forward", "KEYCODE_PGDN"},
    {"UI_RELEASE_POINTER", "UI Release Pointer", "KEYCODE_RCONTROL KEYCODE_RALT"},
    {"TOGGLE_FULLSCREEN", "Toggle Fullscreen", "KEYCODE_ENTER KEYCODE_LALT"},
    {"RENDER_AVI", "Record Rendered Video", "KEYCODE_F12 KEYCODE_LSHIFT KEYCODE_LALT"},
    {"TOGGLE_FILTER", "Toggle Filter", "KEYCODE_F5 KEYCODE_LCONTROL"},
    {"INCREASE_PRESCALE", "Increase Prescaling", "KEYCODE_F7 KEYCODE_LCONTROL"},
    {"DECREASE_PRESCALE", "Decrease Prescaling", "KEYCODE_F6 KEYCODE_LCONTROL"},
    {"VOLUME_DOWN", "Volume Down", "KEYCODE_MINUS"},
    {"VOLUME_UP", "Volume Up", "KEYCODE_EQUALS"},
};

// RetroArch 1.14's hotkeys with a default key that the editor can assign.
constexpr OwnFunction kRetroArchFunctions[] = {
    {"input_menu_toggle", "Menu", "f1"},
    {"input_exit_emulator", "Quit", "escape"},
    {"input_pause_toggle", "Pause", "p"},
    {"input_save_state", "Save State", "f2"},
    {"input_load_state", "Load State", "f4"},
    {"input_toggle_fast_forward", "Fast-Forward", "space"},
    {"input_hold_fast_forward", "Fast-Forward (Hold)", "l"},
    {"input_hold_slowmotion", "Slow-Motion (Hold)", "e"},
    {"input_rewind", "Rewind", "r"},
    {"input_reset", "Reset Game", "h"},
    {"input_frame_advance", "Frame Advance", "k"},
    {"input_fps_toggle", "FPS Display", "f3"},
    {"input_desktop_menu_toggle", "Desktop Menu", "f5"},
    {"input_state_slot_decrease", "Previous Save Slot", "f6"},
    {"input_state_slot_increase", "Next Save Slot", "f7"},
    {"input_screenshot", "Screenshot", "f8"},
    {"input_audio_mute", "Audio Mute", "f9"},
    {"input_grab_mouse_toggle", "Grab Mouse", "f11"},
    {"input_toggle_fullscreen", "Fullscreen", "f"},
    {"input_movie_record_toggle", "Input Replay Recording", "o"},
    {"input_netplay_game_watch", "Netplay Play/Spectate", "i"},
    {"input_netplay_player_chat", "Netplay Chat", "tilde"},
    {"input_cheat_toggle", "Cheat Toggle", "u"},
    {"input_cheat_index_plus", "Next Cheat", "y"},
    {"input_cheat_index_minus", "Previous Cheat", "t"},
    {"input_shader_next", "Next Shader", "m"},
    {"input_shader_prev", "Previous Shader", "n"},
    {"input_shader_toggle", "Shaders On/Off", "comma"},
    {"input_volume_up", "Volume Up", "add"},
    {"input_volume_down", "Volume Down", "subtract"},
};

// The RetroPad's buttons for an arcade panel's buttons 1 to 8, as the arcade cores document
// them (libretro's MAME 2010 core: A is button 1, B 2, X 3, Y 4, L 5, R 6, L2 7), with R2 for
// button 8.
constexpr std::array<const char*, 8> kRetroPadButtons{{"a", "b", "x", "y", "l", "r", "l2", "r2"}};

// Linear scan of kKeyNames. Positions absent from the table, such as 14 or 30, give nullptr, which
// keyName turns into an empty name.
const KeyNames* namesAt(int position) {
    for (const KeyNames& names : kKeyNames)
        if (names.position == position) return &names;
    return nullptr;
}

// Which inputs send each key, by the emulator's name of the key.
using Senders = std::map<QString, QList<int>>;

// Maps each emulator key name to the inputs that send it, in ascending input order. Two inputs on
// the same key share one entry, and inputs whose key has no name are left out; collisions looks up
// its function keys here.
Senders sendersOf(Emulator emulator, const Codeset& codeset) {
    Senders senders;
    for (int input = 0; input < Codeset::kInputs; ++input) {
        const QString name = keyName(emulator, codeset.KeyPos[std::size_t(input)]);
        if (!name.isEmpty()) senders[name].append(input);
    }
    return senders;
}

// For example, inputs 0 and 22 give "U1, A (normal)": 0 is the top row's joystick terminal U1, and
// 22 is the bottom row's A on its normal layer.
QString inputList(const QList<int>& inputs) {
    QStringList names;
    for (int input : inputs) names << board::inputName(input);
    return names.join(QStringLiteral(", "));
}

// The key of an emulator's name, as people read it.
QString wordsOf(Emulator emulator, const QString& name) {
    // Reverse lookup in table order, so a name held by two positions resolves to the first:
    // KEYCODE_BACKSLASH gives position 29, not 42. A name found in no entry comes back unchanged.
    for (const KeyNames& names : kKeyNames)
        if (QLatin1String(emulator == Emulator::Mame ? names.mame : names.retroarch) == name)
            return keyWords(names.position);
    return name;
}

// A role's keys in the codeset: each input of the role with its key, in input order.
struct RoleKey {
    int input;
    int position;
};
// Inputs whose role fails isRole are skipped. The map sorts roles by their own ordering, which
// sets the order of the binds and of the files' lines; each role's keys stay in ascending input
// order.
std::map<roles::Role, QList<RoleKey>> keysOfRoles(const Codeset& codeset,
                                                  const roles::InputRoles& roles) {
    std::map<roles::Role, QList<RoleKey>> keys;
    for (int input = 0; input < Codeset::kInputs; ++input)
        if (const roles::Role role = roles[std::size_t(input)]; roles::isRole(role))
            keys[role].append({input, codeset.KeyPos[std::size_t(input)]});
    return keys;
}

// The emulator's binds of the roles, each with its keys' names (no name twice), and the notes
// on keys left out.
struct Binds {
    std::vector<std::pair<roles::Role, QStringList>> binds;
    QStringList notes;
};

// For each role it collects distinct key names in input order. A key with no emulator name becomes
// a note, and a repeat of a name already collected is dropped without a note.
Binds bindsOf(Emulator emulator, const Codeset& codeset, const roles::InputRoles& roles) {
    Binds result;
    const QString program = programName(emulator);
    for (const auto& [role, keys] : keysOfRoles(codeset, roles)) {
        QStringList names;
        for (const RoleKey& key : keys) {
            const QString name = keyName(emulator, key.position);
            const QString what = QStringLiteral("%1 (%2) sends %3")
                                     .arg(board::inputName(key.input), roles::displayName(role),
                                          keyWords(key.position));
            if (name.isEmpty()) {
                result.notes
                    << QStringLiteral("%1, which %2 cannot bind: left out.").arg(what, program);
            } else if (!names.contains(name)) {
                // RetroArch binds one key per role, so only the first name is kept, and each later
                // distinct name gets a note naming the kept key. For inputs sending W then Up in
                // one role, RetroArch keeps W and notes Up, while MAME keeps both.
                if (emulator == Emulator::RetroArch && !names.isEmpty())
                    result.notes << QStringLiteral(
                                        "%1, but RetroArch binds one key to %2, %3 here: "
                                        "left out.")
                                        .arg(what, roles::displayName(role),
                                             wordsOf(emulator, names.front()));
                else
                    names << name;
            }
        }
        // A role left with no names gets no bind at all, so it appears in neither file.
        if (!names.isEmpty()) result.binds.emplace_back(role, names);
    }
    return result;
}

// The text of a comment's lines: no control characters, and for MAME's XML no "--".
QString commentText(QString text, Emulator emulator) {
    // Control characters, line breaks among them, become the replacement character, so a codeset
    // name cannot break a header line.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control) c = QChar::ReplacementCharacter;
    // XML comments may not contain "--". One replace pass is not enough: "---" becomes "- --", so
    // the loop repeats until none is left, here giving "- - -".
    if (emulator == Emulator::Mame)
        while (text.contains(QLatin1String("--")))
            text.replace(QLatin1String("--"), QLatin1String("- -"));
    return text;
}

QStringList header(Emulator emulator, const Codeset& codeset, const Export& result) {
    QStringList lines;
    // With CurrentSet "B" and CodesetName "Fighter", the set reads B "Fighter"; an empty
    // CurrentSet leaves only the quoted name.
    const QString set =
        codeset.CurrentSet.isEmpty()
            ? QStringLiteral("\"%1\"").arg(codeset.CodesetName)
            : QStringLiteral("%1 \"%2\"").arg(codeset.CurrentSet, codeset.CodesetName);
    lines << QStringLiteral(
                 "Pallix Uploader: codeset %1 for %2, by the roles of the panel's inputs.")
                 .arg(set, programName(emulator));
    lines << (emulator == Emulator::Mame
                  ? QStringLiteral("Put it in a folder of MAME's ctrlrpath as NAME.cfg and start "
                                   "MAME with -ctrlr NAME.")
                  : QStringLiteral("Give it to RetroArch with --appendconfig FILE, or copy its "
                                   "lines into retroarch.cfg."));
    // The notes and collisions sections appear only when they are non-empty, with each entry
    // indented by two spaces.
    if (!result.notes.isEmpty()) {
        lines << QStringLiteral("Left out:");
        for (const QString& note : result.notes) lines << QStringLiteral("  ") + note;
    }
    if (!result.collisions.isEmpty()) {
        lines << QStringLiteral("Keys that %1 takes for its own functions and no role rebinds:")
                     .arg(programName(emulator));
        for (const QString& entry : result.collisions) lines << QStringLiteral("  ") + entry;
    }
    return lines;
}

QByteArray mameFile(const Codeset& codeset, const Binds& binds, const Export& result) {
    // All header lines go inside one XML comment; commentText keeps them from closing it early.
    QString text = QStringLiteral("<?xml version=\"1.0\"?>\n<!--\n");
    for (const QString& line : header(Emulator::Mame, codeset, result))
        text += commentText(line, Emulator::Mame) + u'\n';
    text += QStringLiteral(
        "-->\n<mameconfig version=\"10\">\n    <system name=\"default\">\n"
        "        <input>\n");
    // Each role becomes one port, whose key names are joined with " OR " so that any of the role's
    // inputs acts for it.
    for (const auto& [role, names] : binds.binds)
        text += QStringLiteral(
                    "            <port type=\"%1\">\n"
                    "                <newseq type=\"standard\">%2</newseq>\n"
                    "            </port>\n")
                    .arg(bindName(Emulator::Mame, role), names.join(QStringLiteral(" OR ")));
    text += QStringLiteral("        </input>\n    </system>\n</mameconfig>\n");
    return text.toUtf8();
}

QByteArray retroArchFile(const Codeset& codeset, const Binds& binds, const Export& result) {
    QString text;
    // Each header line becomes its own "# " comment line.
    for (const QString& line : header(Emulator::RetroArch, codeset, result))
        text += QStringLiteral("# ") + commentText(line, Emulator::RetroArch) + u'\n';
    // Only names.front() is written; bindsOf already keeps at most one name per role for
    // RetroArch.
    for (const auto& [role, names] : binds.binds)
        text +=
            QStringLiteral("%1 = \"%2\"\n").arg(bindName(Emulator::RetroArch, role), names.front());
    return text.toUtf8();
}

}  // namespace

QString programName(Emulator emulator) {
    // Any value other than Mame is treated as RetroArch; ownFunctions and exportFor split on the
    // same test.
    return emulator == Emulator::Mame ? QStringLiteral("MAME") : QStringLiteral("RetroArch");
}

std::span<const KeyNames> keyNames() {
    return kKeyNames;
}

QString keyName(Emulator emulator, int position) {
    const KeyNames* names = namesAt(position);
    // An empty result means the position has no entry; bindsOf treats it as a key the emulator
    // cannot bind, and sendersOf skips it.
    if (!names) return {};
    return QLatin1String(emulator == Emulator::Mame ? names->mame : names->retroarch);
}

QString keyWords(int position) {
    const std::optional<keys::KeyPosition> key = keys::find(position);
    // A position that keys::find does not know, or that is not shown on the keyboard, is worded by
    // its number, for example "key 14".
    if (!key || !key->shown) return QStringLiteral("key %1").arg(position);
    // Positions 104 and 105 are the table's kp_period and subtract; their captions get a keypad
    // mark.
    if (position == 104 || position == 105) return key->caption + QStringLiteral(" (keypad)");
    return key->caption;
}

QString bindName(Emulator emulator, roles::Role role) {
    using roles::Action;
    using roles::Command;
    const int player = roles::playerOf(role);
    if (emulator == Emulator::Mame) {
        // Player 0 marks a command role. Its Command's value indexes these five UI names, so
        // Command values must run from 0 to 4 in this order.
        if (!player) {
            static const char* const ui[] = {"UI_CONFIGURE", "UI_CANCEL", "UI_PAUSE",
                                             "UI_SAVE_STATE", "UI_LOAD_STATE"};
            return QLatin1String(ui[int(roles::commandOf(role))]);
        }
        const Action action = roles::actionOf(role);
        switch (action) {
            case Action::Up:
                return QStringLiteral("P%1_JOYSTICK_UP").arg(player);
            case Action::Down:
                return QStringLiteral("P%1_JOYSTICK_DOWN").arg(player);
            case Action::Left:
                return QStringLiteral("P%1_JOYSTICK_LEFT").arg(player);
            case Action::Right:
                return QStringLiteral("P%1_JOYSTICK_RIGHT").arg(player);
            case Action::Start:
                return QStringLiteral("START%1").arg(player);
            case Action::Coin:
                return QStringLiteral("COIN%1").arg(player);
            default:
                // Any other action counts as a button, numbered from Button1 as 1: Button3 of
                // player 2 gives P2_BUTTON3.
                return QStringLiteral("P%1_BUTTON%2")
                    .arg(player)
                    .arg(int(action) - int(Action::Button1) + 1);
        }
    }
    // RetroArch follows the same rule: the Command value indexes five hotkey names in the matching
    // order.
    if (!player) {
        static const char* const hotkeys[] = {"input_menu_toggle", "input_exit_emulator",
                                              "input_pause_toggle", "input_save_state",
                                              "input_load_state"};
        return QLatin1String(hotkeys[int(roles::commandOf(role))]);
    }
    const Action action = roles::actionOf(role);
    const char* pad = nullptr;
    switch (action) {
        case Action::Up:
            pad = "up";
            break;
        case Action::Down:
            pad = "down";
            break;
        case Action::Left:
            pad = "left";
            break;
        case Action::Right:
            pad = "right";
            break;
        case Action::Start:
            pad = "start";
            break;
        case Action::Coin:
            // Coin maps to the RetroPad's select button.
            pad = "select";
            break;
        default:
            // Buttons index kRetroPadButtons counting from Button1, so only eight buttons fit:
            // player 2's Button5 gives input_player2_l.
            pad = kRetroPadButtons[std::size_t(int(action) - int(Action::Button1))];
    }
    return QStringLiteral("input_player%1_%2").arg(player).arg(QLatin1String(pad));
}

std::span<const OwnFunction> ownFunctions(Emulator emulator) {
    if (emulator == Emulator::Mame) return kMameFunctions;
    return kRetroArchFunctions;
}

QStringList collisions(Emulator emulator, const Codeset& codeset, const roles::InputRoles& roles) {
    // These are the bind names of every role that the export binds; an own function whose name is
    // among them counts as rebound and is not reported.
    std::set<QString> rebound;
    for (const auto& [role, names] : bindsOf(emulator, codeset, roles).binds)
        rebound.insert(bindName(emulator, role));
    const Senders senders = sendersOf(emulator, codeset);
    const QString program = programName(emulator);
    QStringList entries;
    for (const OwnFunction& function : ownFunctions(emulator)) {
        if (rebound.count(QLatin1String(function.bind))) continue;
        // Each OR alternative is checked on its own, so one function can yield several entries.
        for (const QString& alternative :
             QString::fromLatin1(function.sequence).split(QStringLiteral(" OR "))) {
            // The keys held together: every name not after NOT.
            const QStringList words = alternative.split(u' ', Qt::SkipEmptyParts);
            QStringList parts;
            bool complete = true;
            for (int i = 0; i < words.size() && complete; ++i) {
                // NOT and the name after it are skipped, since keys that must stay up need no
                // sender. For "KEYCODE_P NOT KEYCODE_LSHIFT NOT KEYCODE_RSHIFT", only KEYCODE_P
                // must come from an input.
                if (words[i] == QLatin1String("NOT")) {
                    ++i;
                    continue;
                }
                const auto sent = senders.find(words[i]);
                if (sent == senders.end()) {
                    // If no input sends a key, the panel cannot press this alternative; the loop
                    // stops and the alternative is not reported.
                    complete = false;
                } else {
                    parts << QStringLiteral("%1 from %2")
                                 .arg(wordsOf(emulator, words[i]), inputList(sent->second));
                }
            }
            // An alternative made only of NOT terms leaves parts empty and is not reported. An
            // entry reads as the key's words and the inputs sending it, followed by the program's
            // function name.
            if (complete && !parts.isEmpty())
                entries << QStringLiteral("%1: %2's %3")
                               .arg(parts.join(QStringLiteral(" with ")), program,
                                    QLatin1String(function.name));
        }
    }
    return entries;
}

Export exportFor(Emulator emulator, const Codeset& codeset, const roles::InputRoles& roles) {
    // bindsOf runs here and again inside collisions; both runs read the same codeset and roles, so
    // they give the same binds.
    const Binds binds = bindsOf(emulator, codeset, roles);
    Export result;
    result.notes = binds.notes;
    // Notes and collisions are filled in before the file is built, because the file's header reads
    // them from result.
    result.collisions = collisions(emulator, codeset, roles);
    result.file = emulator == Emulator::Mame ? mameFile(codeset, binds, result)
                                             : retroArchFile(codeset, binds, result);
    return result;
}

QStringList report(Emulator emulator, const Export& result) {
    // Notes come first, then each collision with a lead-in that names the program.
    QStringList lines = result.notes;
    for (const QString& entry : result.collisions)
        lines << QStringLiteral("a key that %1 keeps for itself: %2.")
                     .arg(programName(emulator), entry);
    return lines;
}

Written writeExport(Emulator emulator, const Codeset& codeset, const roles::InputRoles& roles,
                    const QString& path) {
    // The export is built regardless of the write, so result is always filled. problem stays empty
    // on success and is set only when writeWholeFile returns a reason.
    Written written{exportFor(emulator, codeset, roles), {}};
    if (const QString reason = writeWholeFile(path, written.result.file); !reason.isEmpty())
        written.problem =
            QStringLiteral("the file could not be written to %1: %2. Nothing was written.")
                .arg(path, reason);
    return written;
}

}  // namespace pallix::emulators
