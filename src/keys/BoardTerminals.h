#pragma once

#include <QString>
#include <array>
#include <initializer_list>

// The encoder board's programmable terminals, as printed on the board: two rows of twenty, each
// listed from the left. A joystick direction owns one input; a button owns a normal-layer input
// (8..39) and a shifted-layer input (the normal one plus 32).
namespace pallix::board {

struct Terminal {
    const char* name;
    short normal;
    short shifted;  // -1: a joystick direction, which has no shifted input
};

inline constexpr int kPerRow = 20;

inline constexpr std::array<Terminal, kPerRow> kTopRow{{
    {"1", 30, 62}, {"2", 28, 60}, {"3", 26, 58}, {"4", 24, 56}, {"5", 25, 57},
    {"6", 27, 59}, {"7", 29, 61}, {"8", 31, 63}, {"I", 14, 46}, {"K", 12, 44},
    {"M", 10, 42}, {"O", 8, 40},  {"R1", 6, -1}, {"L1", 4, -1}, {"D1", 2, -1},
    {"U1", 0, -1}, {"Q", 38, 70}, {"S", 36, 68}, {"U", 34, 66}, {"W", 32, 64},
}};

inline constexpr std::array<Terminal, kPerRow> kBottomRow{{
    {"A", 22, 54}, {"B", 23, 55}, {"C", 20, 52}, {"D", 21, 53}, {"E", 18, 50},
    {"F", 19, 51}, {"G", 16, 48}, {"H", 17, 49}, {"J", 15, 47}, {"L", 13, 45},
    {"N", 11, 43}, {"P", 9, 41},  {"R2", 1, -1}, {"L2", 3, -1}, {"D2", 5, -1},
    {"U2", 7, -1}, {"R", 39, 71}, {"T", 37, 69}, {"V", 35, 67}, {"X", 33, 65},
}};

// The terminal that owns an input, and whether the input is the terminal's shifted layer.
struct InputTerminal {
    const Terminal* terminal;  // nullptr for a number that is no input
    bool shifted;
};

constexpr InputTerminal terminalOf(int input) {
    for (const auto* row : {&kTopRow, &kBottomRow})
        for (const Terminal& t : *row) {
            if (t.normal == input) return {&t, false};
            if (t.shifted == input) return {&t, true};
        }
    return {nullptr, false};
}

// An input as people name it on the board: a joystick direction by its terminal ("U1"), a
// button by its terminal and layer ("1 (normal)", "C (shifted)").
inline QString inputName(int input) {
    const InputTerminal owner = terminalOf(input);
    if (!owner.terminal) return QStringLiteral("input %1").arg(input);
    const QString name = QString::fromLatin1(owner.terminal->name);
    if (owner.terminal->shifted < 0) return name;
    return name + (owner.shifted ? QStringLiteral(" (shifted)") : QStringLiteral(" (normal)"));
}

// Terminals at the right end of each row that own no input.
inline constexpr std::array<const char*, 2> kTopRowEnd{{"SH", "GND"}};
inline constexpr std::array<const char*, 2> kBottomRowEnd{{"GND", "GND"}};

// Where an input's label sits in the editor, in twips: by its terminal's place in its row.
struct LabelPlace {
    bool topRow;
    int column;  // 0..19 from the left
    int left;
    int top;
};

inline constexpr int kLabelWidth = 360;
inline constexpr int kLabelHeight = 225;
inline constexpr int kFirstLeft = 570;
inline constexpr int kPitch = 390;
inline constexpr int kTopNormalTop = 840;
inline constexpr int kTopShiftedTop = 1110;
inline constexpr int kBottomShiftedTop = 2190;
inline constexpr int kBottomNormalTop = 2460;

constexpr LabelPlace labelPlace(int input) {
    for (int row = 0; row < 2; ++row) {
        const auto& terminals = row == 0 ? kTopRow : kBottomRow;
        for (int column = 0; column < kPerRow; ++column) {
            const Terminal& t = terminals[static_cast<std::size_t>(column)];
            const bool normal = t.normal == input;
            if (!normal && t.shifted != input) continue;
            const int top = row == 0 ? (normal ? kTopNormalTop : kTopShiftedTop)
                                     : (normal ? kBottomNormalTop : kBottomShiftedTop);
            return {row == 0, column, kFirstLeft + kPitch * column, top};
        }
    }
    return {true, -1, 0, 0};
}

}  // namespace pallix::board
