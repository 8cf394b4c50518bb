#include "DuplicateKeys.h"

#include <map>

namespace pallix {

std::vector<SharedKey> DuplicateKeys(const Codeset& codeset) {
    std::map<short, std::vector<int>> byKey;
    for (int i = 0; i < Codeset::kInputs; ++i) {
        const short key = codeset.KeyPos[static_cast<std::size_t>(i)];
        if (key != 0) byKey[key].push_back(i);
    }
    std::vector<SharedKey> shared;
    for (auto& [key, inputs] : byKey) {
        if (inputs.size() < 2) continue;
        const QString& label = codeset.KeyLabel[static_cast<std::size_t>(inputs.front())];
        shared.push_back({key, label, std::move(inputs)});
    }
    return shared;
}

std::vector<std::vector<int>> InputsSharingKey(const Codeset& codeset) {
    std::vector<std::vector<int>> others(Codeset::kInputs);
    for (const SharedKey& key : DuplicateKeys(codeset))
        for (int input : key.inputs)
            for (int other : key.inputs)
                if (other != input) others[static_cast<std::size_t>(input)].push_back(other);
    return others;
}

}  // namespace pallix
