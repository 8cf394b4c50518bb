/*
 * Finds keys that would act as one button for two inputs the encoder can have live at once.
 * InputsSharingKey compares every pair of inputs, skipping key 0 and the pairs that LiveTogether
 * rules out. DuplicateKeys groups every input that has a partner by its key, with a std::map
 * giving ascending key order.
 */
#include "DuplicateKeys.h"

#include <map>

namespace pallix {
namespace {

constexpr int kJoystickInputs = 8;  // 0..7; the normal layer follows, then the shifted layer
constexpr int kShiftedFirst = 40;

}  // namespace

bool LiveTogether(int input, int other) {
    // A joystick input is live in both states, so it can clash with any input.
    if (input < kJoystickInputs || other < kJoystickInputs) return true;
    return (input < kShiftedFirst) == (other < kShiftedFirst);
}

std::vector<std::vector<int>> InputsSharingKey(const Codeset& codeset) {
    std::vector<std::vector<int>> others(Codeset::kInputs);
    for (int i = 0; i < Codeset::kInputs; ++i) {
        const short key = codeset.KeyPos[static_cast<std::size_t>(i)];
        if (key == 0) continue;
        for (int j = 0; j < Codeset::kInputs; ++j)
            if (j != i && codeset.KeyPos[static_cast<std::size_t>(j)] == key && LiveTogether(i, j))
                others[static_cast<std::size_t>(i)].push_back(j);
    }
    return others;
}

std::vector<SharedKey> DuplicateKeys(const Codeset& codeset) {
    const std::vector<std::vector<int>> others = InputsSharingKey(codeset);
    // Example: inputs 3, 10 and 45 all on key 7 form the single group 3, 10, 45, because each has
    // input 3 as a partner, even though 10 and 45 are never live together.
    std::map<short, std::vector<int>> byKey;
    for (int i = 0; i < Codeset::kInputs; ++i)
        if (!others[static_cast<std::size_t>(i)].empty())
            byKey[codeset.KeyPos[static_cast<std::size_t>(i)]].push_back(i);
    std::vector<SharedKey> shared;
    for (auto& [key, inputs] : byKey) {
        // inputs was filled in ascending order, so front() is the lowest input.
        const QString& label = codeset.KeyLabel[static_cast<std::size_t>(inputs.front())];
        shared.push_back({key, label, std::move(inputs)});
    }
    return shared;
}

}  // namespace pallix
