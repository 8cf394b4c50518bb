/*
 * Checks the table of keyboard buttons and the panel's terminal layout. Each table entry is looked
 * up by button number and holds a shown flag, a caption and a rectangle in twips, which pixels()
 * turns into screen pixels by dividing by 15. The tests check which buttons are hidden, where
 * sample keys are drawn, that shown keys fit the window and do not overlap, that scan codes map
 * back to keys, how captions are shortened, and where each input's label sits on the board.
 */
#include <gtest/gtest.h>

#include <set>

#include "keys/BoardTerminals.h"
#include "keys/KeyPositions.h"
#include "keys/ScanCodes.h"

namespace pallix {
namespace {

TEST(KeyPositions, NinetyNineShownKeysAndThirtyOneHiddenButtons) {
    const std::set<int> hidden{0,  14, 30, 45, 56, 59, 63, 65, 66, 67,  68,  69,  70,  71,  72, 73,
                               74, 77, 78, 82, 87, 88, 90, 94, 95, 107, 109, 111, 124, 125, 126};
    // A duplicate number in the list above would make the set smaller without any error, so this
    // count guards the list itself.
    ASSERT_EQ(hidden.size(), 31u);
    int shown = 0;
    // The index into the table must equal the entry's number, so reading table()[n] and calling
    // find(n) give the same key.
    for (int n = 0; n < keys::kButtons; ++n) {
        const keys::KeyPosition& key = keys::table()[static_cast<std::size_t>(n)];
        EXPECT_EQ(key.number, n);
        if (hidden.count(n)) {
            EXPECT_FALSE(key.shown) << n;
            // Hidden entries are captioned "NA", except button 30, which keeps "cl".
            EXPECT_EQ(key.caption, n == 30 ? QStringLiteral("cl") : QStringLiteral("NA")) << n;
        } else {
            EXPECT_TRUE(key.shown) << n;
            ++shown;
        }
    }
    EXPECT_EQ(shown, keys::kShownKeys);
}

struct Place {
    int number;
    const char* caption;
    int left, top, width, height;
};

class KeyPlace : public ::testing::TestWithParam<Place> {};

TEST_P(KeyPlace, IsWhereTheKeyboardDrawsIt) {
    const Place& p = GetParam();
    const auto key = keys::find(p.number);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->caption, QString::fromLatin1(p.caption));
    EXPECT_EQ(key->left, p.left);
    EXPECT_EQ(key->top, p.top);
    EXPECT_EQ(key->width, p.width);
    EXPECT_EQ(key->height, p.height);
    // Each coordinate is divided by 15 with integer division. For Esc, 405, 4425, 435 and 315
    // twips become QRect(27, 295, 29, 21).
    EXPECT_EQ(key->pixels(), QRect(p.left / 15, p.top / 15, p.width / 15, p.height / 15));
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyPlace,
    ::testing::Values(
        Place{110, "Esc", 405, 4425, 435, 315}, Place{112, "F1", 1305, 4425, 435, 315},
        Place{119, "F8", 4845, 4425, 435, 315}, Place{123, "F12", 6945, 4425, 435, 315},
        Place{128, "R GUI", 8535, 4425, 765, 315}, Place{1, "~", 405, 4845, 315, 315},
        Place{13, "=", 4725, 4845, 315, 315}, Place{91, "K7", 7755, 4845, 345, 435},
        Place{29, "\\", 5325, 5205, 315, 315}, Place{41, "'", 4725, 5565, 315, 315},
        Place{44, "L Shift", 405, 5925, 915, 315}, Place{53, ",", 3885, 5925, 315, 315},
        Place{108, "K Ent", 8925, 6045, 375, 555}, Place{61, "Space", 1845, 6285, 2595, 315},
        Place{42, "lb", 2205, 6285, 135, 225}, Place{104, ".", 8535, 6285, 345, 315}));

TEST(KeyPositions, ShownKeysLieInTheWindowAndOnlyKey42OverlapsAnother) {
    std::vector<keys::KeyPosition> shown;
    for (const auto& key : keys::table())
        if (key.shown) shown.push_back(key);
    // 640 by 450 pixels is 9600 by 6750 twips.
    const QRect window(0, 0, 640, 450);
    for (std::size_t a = 0; a < shown.size(); ++a) {
        EXPECT_TRUE(window.contains(shown[a].pixels())) << shown[a].number;
        for (std::size_t b = a + 1; b < shown.size(); ++b) {
            const bool overlap = shown[a].pixels().intersects(shown[b].pixels());
            // Both orders are tested because the table's order decides which of the two keys is a
            // and which is b. Key 42 ("lb", 2205 to 2340 twips) lies inside the Space bar (1845 to
            // 4440 twips) on the same row.
            const bool spaceBar = (shown[a].number == 42 && shown[b].number == 61) ||
                                  (shown[a].number == 61 && shown[b].number == 42);
            EXPECT_EQ(overlap, spaceBar) << shown[a].number << " and " << shown[b].number;
        }
    }
}

// Each key that can be chosen has the scan code of its own key, which leads back to it; only the
// international key beside Enter sends the backslash key's code.
TEST(KeyPositions, EveryShownKeyHasAScanCodeOfItsOwn) {
    std::set<quint32> codes;
    for (const keys::KeyPosition& key : keys::table()) {
        const quint32 code = keys::nativeScanCode(key.number);
        // A scan code of 0 marks a hidden button. Every shown button must have a nonzero code.
        EXPECT_EQ(code != 0, key.shown) << key.number;
        if (!key.shown) continue;
        codes.insert(code);
        // Keys 29 and 42 send the same code, so looking up either one returns both, in ascending
        // order.
        const std::vector<int> expected = key.number == 29 || key.number == 42
                                              ? std::vector<int>{29, 42}
                                              : std::vector<int>{key.number};
        EXPECT_EQ(keys::positionsOfScanCode(code), expected) << key.number;
    }
    // There is one code fewer than there are shown keys, because 29 and 42 share a code.
    EXPECT_EQ(codes.size(), std::size_t(keys::kShownKeys - 1));
    EXPECT_TRUE(keys::positionsOfScanCode(0).empty());
}

TEST(KeyPositions, NothingOutsideTheButtons) {
    EXPECT_FALSE(keys::find(-1));
    EXPECT_FALSE(keys::find(130));
    // Valid button numbers run from 0 through 129. Anything outside that range yields no key.
    EXPECT_TRUE(keys::find(129));
}

class ShortLabels : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(ShortLabels, OfACaption) {
    EXPECT_EQ(keys::ShortLabel(QString::fromLatin1(GetParam().first)),
              QString::fromLatin1(GetParam().second));
}

// Captions are matched exactly, so lowercase "space" keeps its own text.
INSTANTIATE_TEST_SUITE_P(Table, ShortLabels,
                         ::testing::Values(std::pair{"Space", "Spc"}, std::pair{"R Alt", "RAlt"},
                                           std::pair{"L Alt", "LAlt"}, std::pair{"Enter", "Entr"},
                                           std::pair{"Back", "BSp"}, std::pair{"R Shft", "RSh"},
                                           std::pair{"L Shift", "LSh"}, std::pair{"R Ctl", "RCt"},
                                           std::pair{"L Ctrl", "LCt"}, std::pair{"L GUI", "LGu"},
                                           std::pair{"R GUI", "RGu"}, std::pair{"K Ent", "KEnt"},
                                           // Every other caption is its own label.
                                           std::pair{"APP", "APP"}, std::pair{"Rgt", "Rgt"},
                                           std::pair{"K7", "K7"}, std::pair{"-", "-"},
                                           std::pair{",", ","}, std::pair{"\\", "\\"},
                                           std::pair{"F12", "F12"}, std::pair{"space", "space"}));

TEST(KeyPositions, EveryLongCaptionOfTheKeyboardHasItsShortLabel) {
    int shortened = 0;
    for (const auto& key : keys::table())
        if (key.shown && keys::ShortLabel(key.caption) != key.caption) ++shortened;
    // Twelve shown captions must change. Adding a long caption to the table, or another
    // abbreviation, changes this count.
    EXPECT_EQ(shortened, 12);
}

TEST(KeyPositions, TwoKeysShareACaptionAndAreToldApartByNumber) {
    // Keys 12 and 105 share "-", and keys 54 and 104 share ".". A lookup by caption would be
    // ambiguous, so keys are found by number.
    EXPECT_EQ(keys::find(12)->caption, QStringLiteral("-"));
    EXPECT_EQ(keys::find(105)->caption, QStringLiteral("-"));
    EXPECT_EQ(keys::find(54)->caption, QStringLiteral("."));
    EXPECT_EQ(keys::find(104)->caption, QStringLiteral("."));
}

// Input labels on the board: by terminal, 570 + 390 x column twips from the left.
struct LabelCase {
    int input;
    int left, top;  // pixels
};

class InputLabelPlace : public ::testing::TestWithParam<LabelCase> {};

TEST_P(InputLabelPlace, FollowsItsTerminal) {
    const board::LabelPlace place = board::labelPlace(GetParam().input);
    // labelPlace works in twips, and the table below is in pixels.
    EXPECT_EQ(place.left / 15, GetParam().left);
    EXPECT_EQ(place.top / 15, GetParam().top);
}

// A label's left edge is (570 + 390 × column) / 15 pixels. Column 0 gives 38, and O at column 11
// gives 4860 / 15 = 324. On the top row, normal labels sit at 56 and shifted ones lower at 74. On
// the bottom row, shifted labels sit higher at 146 and normal ones at 164, so shifted labels lie
// between the two rows.
INSTANTIATE_TEST_SUITE_P(Table, InputLabelPlace,
                         ::testing::Values(LabelCase{30, 38, 56},    // terminal 1, normal
                                           LabelCase{62, 38, 74},    // terminal 1, shifted
                                           LabelCase{8, 324, 56},    // O
                                           LabelCase{0, 428, 56},    // U1
                                           LabelCase{32, 532, 56},   // W
                                           LabelCase{22, 38, 164},   // A, normal
                                           LabelCase{54, 38, 146},   // A, shifted
                                           LabelCase{7, 428, 164},   // U2
                                           LabelCase{65, 532, 146})  // X, shifted
);

TEST(BoardTerminals, EveryInputHasOnePlaceOfItsOwn) {
    std::set<std::pair<int, int>> places;
    // Inputs 0 through 71 must each get a column and a distinct position. topRow must hold exactly
    // when top is under 2000 twips.
    for (int input = 0; input < 72; ++input) {
        const board::LabelPlace place = board::labelPlace(input);
        ASSERT_GE(place.column, 0) << input;
        places.insert({place.left, place.top});
        EXPECT_EQ(place.topRow, place.top < 2000) << input;
    }
    EXPECT_EQ(places.size(), 72u);
    // One past the last input, column is -1, meaning the input has no place.
    EXPECT_EQ(board::labelPlace(72).column, -1);
}

TEST(BoardTerminals, AShiftedInputIsItsNormalInputPlus32) {
    for (const auto* row : {&board::kTopRow, &board::kBottomRow})
        for (const board::Terminal& t : *row) {
            // A negative shifted value marks a terminal with no shifted input, so only terminals
            // that have one are checked.
            if (t.shifted >= 0) {
                EXPECT_EQ(t.shifted, t.normal + 32) << t.name;
            }
        }
}

}  // namespace
}  // namespace pallix
