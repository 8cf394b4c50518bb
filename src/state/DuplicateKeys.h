#pragma once

#include <QString>
#include <vector>

#include "state/Codeset.h"

namespace pallix {

// Whether two inputs 0..71 can be live at the same time. The shift switch puts the encoder in
// one of two states: normal (the joysticks 0..7 and the normal layer 8..39) or shifted (the
// joysticks and the shifted layer 40..71). A normal-layer input and a shifted-layer input, a
// terminal's own two among them, are never live together.
bool LiveTogether(int input, int other);

// A key that stands on two inputs live at the same time: the game would see one button for two.
struct SharedKey {
    short keyPos = 0;         // its key position number
    QString label;            // the short label of the first of its inputs
    std::vector<int> inputs;  // the inputs 0..71 sharing it with at least one other, ascending
};

// The keys shared by inputs live at the same time, by ascending key position number. An input
// whose key position number is 0 has no key and never shares one.
std::vector<SharedKey> DuplicateKeys(const Codeset& codeset);

// For each input 0..71: the other inputs, live at the same time, that hold its key (empty when
// none), ascending.
std::vector<std::vector<int>> InputsSharingKey(const Codeset& codeset);

}  // namespace pallix
