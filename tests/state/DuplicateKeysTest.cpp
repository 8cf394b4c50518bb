#include <gtest/gtest.h>

#include <vector>

#include "QtPrinters.h"
#include "state/Codeset.h"
#include "state/DuplicateKeys.h"

namespace pallix {
namespace {

// A codeset whose inputs hold the keys given as (input, key position number); all others 0.
Codeset codesetWith(const std::vector<std::pair<int, short>>& keys) {
    Codeset codeset;
    for (const auto& [input, key] : keys) {
        codeset.KeyPos[static_cast<std::size_t>(input)] = key;
        codeset.KeyLabel[static_cast<std::size_t>(input)] = QStringLiteral("k%1").arg(key);
    }
    return codeset;
}

TEST(DuplicateKeys, FindsEveryKeyOnMoreThanOneInputAndNothingElse) {
    const struct {
        const char* what;
        std::vector<std::pair<int, short>> keys;
        std::vector<std::pair<short, std::vector<int>>> shared;  // key, its inputs
    } cases[] = {
        {"an empty codeset: inputs without a key are never shared", {}, {}},
        {"every key once", {{0, 83}, {8, 44}, {40, 45}, {71, 129}}, {}},
        {"the same caption on two keys is no duplicate: main and keypad minus",
         {{8, 12}, {9, 105}},
         {}},
        {"a joystick direction and a shifted input", {{0, 83}, {70, 83}}, {{83, {0, 70}}}},
        {"three inputs, one of them both layers of a terminal",
         {{30, 44}, {62, 44}, {5, 44}, {6, 1}},
         {{44, {5, 30, 62}}}},
        {"two keys, listed by key number",
         {{1, 61}, {2, 61}, {3, 16}, {71, 16}},
         {{16, {3, 71}}, {61, {1, 2}}}},
        {"the last input counts", {{0, 7}, {71, 7}}, {{7, {0, 71}}}},
    };
    for (const auto& c : cases) {
        const Codeset codeset = codesetWith(c.keys);
        const std::vector<SharedKey> shared = DuplicateKeys(codeset);
        ASSERT_EQ(shared.size(), c.shared.size()) << c.what;
        for (std::size_t k = 0; k < shared.size(); ++k) {
            EXPECT_EQ(shared[k].keyPos, c.shared[k].first) << c.what;
            EXPECT_EQ(shared[k].inputs, c.shared[k].second) << c.what;
            EXPECT_EQ(shared[k].label, QStringLiteral("k%1").arg(c.shared[k].first)) << c.what;
        }

        // Each input of a shared key names all the others, and only shared inputs name any.
        const std::vector<std::vector<int>> others = InputsSharingKey(codeset);
        ASSERT_EQ(others.size(), std::size_t(Codeset::kInputs));
        std::vector<std::vector<int>> expected(Codeset::kInputs);
        for (const auto& [key, inputs] : c.shared)
            for (int input : inputs)
                for (int other : inputs)
                    if (other != input) expected[std::size_t(input)].push_back(other);
        EXPECT_EQ(others, expected) << c.what;
    }
}

}  // namespace
}  // namespace pallix
