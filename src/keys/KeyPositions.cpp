/*
 * Builds, once, the fixed table of the editor's 130 keyboard buttons: placement and size in twips,
 * caption, and whether each is shown. It also maps long captions to the short labels stored for
 * inputs. A build step first fills every slot with a hidden placeholder, then overwrites each
 * shown key at the index equal to its number. table() hands out that single static array, and
 * find() returns a copy of one entry after checking the range.
 */
#include "KeyPositions.h"

#include <initializer_list>

namespace pallix::keys {

// Each caption must match the one given in build exactly and with the same case, including the
// spellings "R Shft" and "R Ctl"; a caption that differs here never gets its short label.
const std::array<ShortLabelEntry, 12> kShortLabels{{
    {"Space", "Spc"},
    {"R Alt", "RAlt"},
    {"L Alt", "LAlt"},
    {"Enter", "Entr"},
    {"Back", "BSp"},
    {"R Shft", "RSh"},
    {"L Shift", "LSh"},
    {"R Ctl", "RCt"},
    {"L Ctrl", "LCt"},
    {"L GUI", "LGu"},
    {"R GUI", "RGu"},
    {"K Ent", "KEnt"},
}};

// A linear scan of the twelve entries; a caption not listed, such as "Q" or "K7", is returned
// unchanged as its own label.
QString ShortLabel(const QString& caption) {
    for (const ShortLabelEntry& entry : kShortLabels)
        if (caption == QLatin1String(entry.caption)) return QString::fromLatin1(entry.label);
    return caption;
}

namespace {

using Table = std::array<KeyPosition, kButtons>;

// Writes the button at index `number` as shown, replacing the hidden placeholder; `number` must
// lie in 0..129, since the array index is not checked.
void put(Table& keys, int number, const char* caption, int left, int top, int width = kStandardSide,
         int height = kStandardSide) {
    keys[static_cast<std::size_t>(number)] = {
        number, QString::fromLatin1(caption), true, left, top, width, height};
}

// A run of keys with consecutive numbers, one caption each, `pitch` twips apart.
void run(Table& keys, int first, std::initializer_list<const char*> captions, int left, int top,
         int pitch = 360, int width = kStandardSide) {
    int number = first;
    for (const char* caption : captions) {
        // Key k of the run sits at left + pitch·k; for F1..F4 from 1305 with pitch 480 that gives
        // 1305, 1785, 2265 and 2745.
        put(keys, number, caption, left + pitch * (number - first), top, width);
        ++number;
    }
}

Table build() {
    // Every one of the 130 slots first gets a numbered, hidden button, so any number that no later
    // put or run reaches stays "NA", hidden and of standard size.
    Table keys;
    // Buttons that are never shown: all captioned "NA", except Caps Lock's (30), "cl".
    for (int n = 0; n < kButtons; ++n)
        keys[static_cast<std::size_t>(n)] = {n, QStringLiteral("NA"), false,        0,
                                             0, kStandardSide,        kStandardSide};
    // Caps Lock stays hidden; only its caption differs from the other placeholders.
    keys[30].caption = QStringLiteral("cl");

    // Function row.
    put(keys, 110, "Esc", 405, 4425, 435);
    run(keys, 112, {"F1", "F2", "F3", "F4"}, 1305, 4425, 480, 435);
    run(keys, 116, {"F5", "F6", "F7", "F8"}, 3405, 4425, 480, 435);
    run(keys, 120, {"F9", "F10", "F11", "F12"}, 5505, 4425, 480, 435);
    put(keys, 127, "L GUI", 7755, 4425, 735);
    put(keys, 128, "R GUI", 8535, 4425, 765);

    // Digit row.
    run(keys, 1, {"~", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="}, 405, 4845);
    put(keys, 15, "Back", 5085, 4845, 555);
    put(keys, 75, "Ins", 5985, 4845, 435);
    put(keys, 80, "Hm", 6465, 4845, 435);
    put(keys, 85, "Pup", 6945, 4845, 435);
    // Keypad digits are narrower and taller than a standard key: 345 by 435 twips, against 315 by
    // 315.
    put(keys, 91, "K7", 7755, 4845, 345, 435);
    put(keys, 96, "K8", 8145, 4845, 345, 435);
    put(keys, 101, "K9", 8535, 4845, 345, 435);
    put(keys, 100, "*", 8925, 4845, 375);

    // Upper letter row.
    put(keys, 16, "Tab", 405, 5205, 555);
    run(keys, 17, {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "\\"}, 1005, 5205);
    put(keys, 76, "Del", 5985, 5205, 435);
    put(keys, 81, "End", 6465, 5205, 435);
    put(keys, 86, "Pdn", 6945, 5205, 435);
    put(keys, 105, "-", 8925, 5205, 375);
    put(keys, 92, "K4", 7755, 5325, 345, 435);
    put(keys, 97, "K5", 8145, 5325, 345, 435);
    put(keys, 102, "K6", 8535, 5325, 345, 435);

    // Home row.
    put(keys, 129, "APP", 405, 5565, 675);
    run(keys, 31, {"A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'"}, 1125, 5565);
    put(keys, 43, "Enter", 5085, 5565, 555);
    put(keys, 106, "+", 8925, 5565, 375, 435);
    put(keys, 93, "K1", 7755, 5805, 345, 435);
    put(keys, 98, "K2", 8145, 5805, 345, 435);
    put(keys, 103, "K3", 8535, 5805, 345, 435);

    // Lower letter row.
    put(keys, 44, "L Shift", 405, 5925, 915);
    run(keys, 46, {"Z", "X", "C", "V", "B", "N", "M", ",", ".", "/"}, 1365, 5925);
    put(keys, 57, "R Shft", 4965, 5925, 675);
    put(keys, 83, "Up", 6465, 5925, 435);
    put(keys, 108, "K Ent", 8925, 6045, 375, 555);

    // Bottom row.
    put(keys, 58, "L Ctrl", 405, 6285, 795);
    put(keys, 60, "L Alt", 1245, 6285, 555);
    put(keys, 61, "Space", 1845, 6285, 2595);
    put(keys, 62, "R Alt", 4485, 6285, 555);
    put(keys, 64, "R Ctl", 5085, 6285, 555);
    put(keys, 79, "Left", 5985, 6285, 435);
    put(keys, 84, "Dn", 6465, 6285, 435);
    put(keys, 89, "Rgt", 6945, 6285, 435);
    put(keys, 99, "K0", 7755, 6285, 735);
    put(keys, 104, ".", 8535, 6285, 345);
    put(keys, 42, "lb", 2205, 6285, 135, 225);
    return keys;
}

}  // namespace

const std::array<KeyPosition, kButtons>& table() {
    // Built on the first call, with thread-safe initialisation of a function-local static; every
    // later call returns the same array.
    static const Table keys = build();
    return keys;
}

std::optional<KeyPosition> find(int number) {
    // The range check keeps the unchecked index in bounds, and the entry is returned by value.
    if (number < 0 || number >= kButtons) return std::nullopt;
    return table()[static_cast<std::size_t>(number)];
}

}  // namespace pallix::keys
