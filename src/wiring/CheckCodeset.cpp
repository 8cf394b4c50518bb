/*
 * Builds the wiring check's codeset once and answers lookups on it. buildKeys walks the board's
 * two terminal rows. It gives the joystick terminals their keys by name, and gives every terminal
 * that has a shifted input a digit or letter key on its normal input and a second key on its
 * shifted one. keysOfInputs keeps that table in a function-local static, and checkCodeset,
 * checkKey and inputOfKey all read it, so the codeset that is uploaded and the window's decoding
 * of pressed keys use the same numbers.
 */
#include "CheckCodeset.h"

#include <QDir>

#include "keys/BoardTerminals.h"
#include "keys/KeyPositions.h"

namespace pallix::wiring {
namespace {

// Key position numbers (the editor's keyboard).
namespace pos {
constexpr short kDigit1 = 2, kDigit9 = 10, kDigit0 = 11, kTilde = 1, kMinus = 12, kEqual = 13;
constexpr short kBackspace = 15, kTab = 16, kOpen = 27, kClose = 28, kBackslash = 29;
constexpr short kSemicolon = 40, kQuote = 41, kEnter = 43, kComma = 53, kPeriod = 54;
constexpr short kSlash = 55, kSpace = 61, kInsert = 75, kDelete = 76, kLeft = 79, kHome = 80;
constexpr short kEnd = 81, kUp = 83, kDown = 84, kPageUp = 85, kPageDown = 86, kRight = 89;
constexpr short kF1 = 112, kF9 = 120, kF10 = 121, kF11 = 122, kY = 22, kZ = 46;
}  // namespace pos

// The letter keys A to X by their position numbers.
constexpr std::array<short, 24> kLetters{31, 50, 48, 33, 19, 34, 35, 36, 24, 37, 38, 39,
                                         52, 51, 25, 26, 17, 20, 32, 21, 23, 49, 18, 47};

// The shifted layer of the lettered terminals A to X, in that order.
constexpr std::array<short, 24> kShiftedLetters{
    pos::kDigit9,    pos::kDigit0,    pos::kY,         pos::kZ,     pos::kF9,     pos::kF10,
    pos::kF11,       pos::kTilde,     pos::kMinus,     pos::kEqual, pos::kOpen,   pos::kClose,
    pos::kBackslash, pos::kSemicolon, pos::kQuote,     pos::kComma, pos::kPeriod, pos::kSlash,
    pos::kSpace,     pos::kEnter,     pos::kBackspace, pos::kTab,   pos::kInsert, pos::kPageUp};

std::array<short, Codeset::kInputs> buildKeys() {
    std::array<short, Codeset::kInputs> keys{};
    // Sets the key of the normal input of every terminal called `name`, in either row; a name
    // found nowhere changes nothing.
    const auto joystick = [&keys](const char* name, short key) {
        for (const auto* row : {&board::kTopRow, &board::kBottomRow})
            for (const board::Terminal& t : *row)
                if (QLatin1String(t.name) == QLatin1String(name)) keys[std::size_t(t.normal)] = key;
    };
    joystick("U1", pos::kUp);
    joystick("D1", pos::kDown);
    joystick("L1", pos::kLeft);
    joystick("R1", pos::kRight);
    joystick("U2", pos::kHome);
    joystick("D2", pos::kEnd);
    joystick("L2", pos::kDelete);
    joystick("R2", pos::kPageDown);
    for (const auto* row : {&board::kTopRow, &board::kBottomRow})
        for (const board::Terminal& t : *row) {
            // Terminals without a shifted input got their keys from the joystick calls above and
            // are passed over here.
            if (t.shifted < 0) continue;
            const char name = t.name[0];
            if (name >= '1' && name <= '8') {
                // Relies on digits 1 to 8 and F1 to F8 having consecutive position numbers:
                // terminal 3 gives 2 + 2 = 4 on its normal input and 112 + 2 = 114 on its shifted
                // one.
                keys[std::size_t(t.normal)] = short(pos::kDigit1 + (name - '1'));
                keys[std::size_t(t.shifted)] = short(pos::kF1 + (name - '1'));
            } else {
                // The terminal's first character picks the table entry: terminal C gives index 2,
                // so 48 on its normal input and pos::kY (22) on its shifted one.
                keys[std::size_t(t.normal)] = kLetters[std::size_t(name - 'A')];
                keys[std::size_t(t.shifted)] = kShiftedLetters[std::size_t(name - 'A')];
            }
        }
    return keys;
}

const std::array<short, Codeset::kInputs>& keysOfInputs() {
    // Built on the first call only; every later call returns the same table.
    static const std::array<short, Codeset::kInputs> keys = buildKeys();
    return keys;
}

Codeset buildCodeset() {
    Codeset codeset;
    codeset.CodesetName = QStringLiteral("WIRING CHECK");
    codeset.LaunchTarget = kNoLaunchTarget;
    for (int input = 0; input < Codeset::kInputs; ++input) {
        const short key = keysOfInputs()[std::size_t(input)];
        codeset.KeyPos[std::size_t(input)] = key;
        codeset.KeyLabel[std::size_t(input)] = keys::ShortLabel(keys::find(key)->caption);
    }
    // The check's keys must reach the program whatever the key-set switches say: custom mode.
    codeset.KeyPos[Codeset::kInputs] = 1;
    return codeset;
}

}  // namespace

const Codeset& checkCodeset() {
    // One codeset for the whole run, so callers may keep the reference.
    static const Codeset codeset = buildCodeset();
    return codeset;
}

short checkKey(int input) {
    // `input` must lie in 0..Codeset::kInputs - 1.
    return keysOfInputs()[std::size_t(input)];
}

std::optional<int> inputOfKey(int keyPosition) {
    // A linear search that returns the first input holding `keyPosition`.
    for (int input = 0; input < Codeset::kInputs; ++input)
        if (keysOfInputs()[std::size_t(input)] == keyPosition) return input;
    return std::nullopt;
}

QString terminalLabel(int input) {
    const board::InputTerminal owner = board::terminalOf(input);
    // An input that belongs to no terminal is named by its number, as "input 5".
    if (!owner.terminal) return QStringLiteral("input %1").arg(input);
    return QString::fromLatin1(owner.terminal->name) +
           (owner.shifted ? QStringLiteral("'") : QString());
}

QString pendingCheckPath(const QString& programDir) {
    // The name is joined with Qt's separator, then every separator is turned into the platform's
    // own.
    return QDir::toNativeSeparators(programDir + QDir::separator() +
                                    QStringLiteral("WiringCheck.txt"));
}

}  // namespace pallix::wiring
