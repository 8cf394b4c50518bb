#pragma once

#include <QString>
#include <vector>

#include "state/Codeset.h"

namespace pallix {

// A key that stands on more than one input of a codeset: the game would see one button for two.
struct SharedKey {
    short keyPos = 0;         // its key position number
    QString label;            // the short label of the first of its inputs
    std::vector<int> inputs;  // the inputs 0..71 it stands on, ascending
};

// The keys that stand on more than one of a codeset's inputs 0..71, by ascending key position
// number. An input whose key position number is 0 has no key and is never among them.
std::vector<SharedKey> DuplicateKeys(const Codeset& codeset);

// For each input 0..71: the other inputs that hold its key (empty when none).
std::vector<std::vector<int>> InputsSharingKey(const Codeset& codeset);

}  // namespace pallix
