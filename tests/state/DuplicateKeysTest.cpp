/*
 * Tests DuplicateKeys and InputsSharingKey on codesets built by codesetWith from (input, key)
 * pairs. Each case gives two expectations. The first is the SharedKey groups, ordered by key
 * number, each with its inputs ascending and the label of its first input. The second is, for each
 * input, the other inputs it shares a key with. Two inputs share a key only when both can be live
 * in the same shift state: a joystick input with either layer, or two inputs of the same layer,
 * but never a terminal's normal layer with any shifted-layer input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "QtPrinters.h"
#include "state/Codeset.h"
#include "state/DuplicateKeys.h"

namespace pallix {
namespace {

// A codeset whose inputs hold the keys given as (input, key position number), each labelled
// "i<input>"; all other inputs have no key.
Codeset codesetWith(const std::vector<std::pair<int, short>>& keys) {
    Codeset codeset;
    // Listed inputs get the given key and the label "i<input>"; unlisted inputs keep whatever a
    // default-built Codeset holds.
    for (const auto& [input, key] : keys) {
        codeset.KeyPos[static_cast<std::size_t>(input)] = key;
        codeset.KeyLabel[static_cast<std::size_t>(input)] = QStringLiteral("i%1").arg(input);
    }
    return codeset;
}

TEST(DuplicateKeys, AKeyIsSharedOnlyByInputsLiveInTheSameShiftState) {
    // Inputs 0..7 are the joysticks, 8..39 the normal layer, 40..71 the shifted layer; terminal 1
    // owns 30 and 62, terminal 2 owns 28 and 60, terminal X owns 33 and 65.
    using Others = std::vector<std::pair<int, std::vector<int>>>;  // input, the others sharing
    // A group lists only inputs that share with at least one other. In the joystick case, inputs
    // 30 and 62 each share key 44 with stick input 5 but not with each other, so all three form
    // one group, while 30 and 62 each list only 5. In the case with 33, 41 and 65 on key 16, input
    // 33 is terminal X's normal layer and has no live partner, so it is left out and the label is
    // i41.
    const struct {
        const char* what;
        std::vector<std::pair<int, short>> keys;
        std::vector<std::pair<short, std::vector<int>>> shared;  // key, its sharing inputs
        Others sharing;  // every input with others; all other inputs have none
    } cases[] = {
        {"an empty codeset: inputs without a key are never shared", {}, {}, {}},
        {"every key once", {{0, 83}, {8, 44}, {40, 45}, {71, 129}}, {}, {}},
        {"the same caption on two keys is no duplicate: main and keypad minus",
         {{8, 12}, {9, 105}},
         {},
         {}},
        {"a terminal's own two layers are never live together", {{30, 44}, {62, 44}}, {}, {}},
        {"nor are one terminal's normal layer and another's shifted layer",
         {{30, 44}, {65, 44}},
         {},
         {}},
        {"two normal-layer inputs", {{8, 50}, {9, 50}}, {{50, {8, 9}}}, {{8, {9}}, {9, {8}}}},
        {"two shifted-layer inputs", {{40, 5}, {71, 5}}, {{5, {40, 71}}}, {{40, {71}}, {71, {40}}}},
        {"two joystick directions", {{0, 83}, {7, 83}}, {{83, {0, 7}}}, {{0, {7}}, {7, {0}}}},
        {"a joystick direction and a shifted-layer input",
         {{0, 83}, {70, 83}},
         {{83, {0, 70}}},
         {{0, {70}}, {70, {0}}}},
        {"a joystick direction and both layers of a terminal: each layer shares with the stick "
         "only",
         {{30, 44}, {62, 44}, {5, 44}, {6, 1}},
         {{44, {5, 30, 62}}},
         {{5, {30, 62}}, {30, {5}}, {62, {5}}}},
        {"both layers of two terminals: a pair in each state, none across",
         {{30, 7}, {28, 7}, {62, 7}, {60, 7}},
         {{7, {28, 30, 60, 62}}},
         {{28, {30}}, {30, {28}}, {60, {62}}, {62, {60}}}},
        {"a normal-layer input left out beside two shifted ones; the label is the first sharer's",
         {{33, 16}, {41, 16}, {65, 16}},
         {{16, {41, 65}}},
         {{41, {65}}, {65, {41}}}},
        {"two keys, listed by key number",
         {{1, 61}, {2, 61}, {3, 16}, {71, 16}},
         {{16, {3, 71}}, {61, {1, 2}}},
         {{1, {2}}, {2, {1}}, {3, {71}}, {71, {3}}}},
        {"the last input counts", {{0, 7}, {71, 7}}, {{7, {0, 71}}}, {{0, {71}}, {71, {0}}}},
    };
    for (const auto& c : cases) {
        const Codeset codeset = codesetWith(c.keys);
        const std::vector<SharedKey> shared = DuplicateKeys(codeset);
        ASSERT_EQ(shared.size(), c.shared.size()) << c.what;
        for (std::size_t k = 0; k < shared.size(); ++k) {
            // Groups are compared by key number alone; the caption plays no part, as the main and
            // keypad minus case shows.
            EXPECT_EQ(shared[k].keyPos, c.shared[k].first) << c.what;
            EXPECT_EQ(shared[k].inputs, c.shared[k].second) << c.what;
            EXPECT_EQ(shared[k].label, QStringLiteral("i%1").arg(c.shared[k].second.front()))
                << c.what;
        }

        const std::vector<std::vector<int>> others = InputsSharingKey(codeset);
        // One list per input, empty for inputs that share nothing, so the expected table starts as
        // kInputs empty lists and only the inputs named in sharing are filled in.
        ASSERT_EQ(others.size(), std::size_t(Codeset::kInputs));
        std::vector<std::vector<int>> expected(Codeset::kInputs);
        for (const auto& [input, its] : c.sharing) expected[std::size_t(input)] = its;
        EXPECT_EQ(others, expected) << c.what;
    }
}

}  // namespace
}  // namespace pallix
