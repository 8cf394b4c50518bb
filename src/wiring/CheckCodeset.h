#pragma once

#include <QString>
#include <array>
#include <optional>

#include "state/Codeset.h"

// The wiring check's codeset: a key of its own on each of the 72 inputs, so that a key pressed
// tells exactly one input, and so its terminal. Only keys that no desktop takes for itself and
// that change no state are used: no modifier, no lock key, no Windows or menu key, no Print
// Screen or Pause, no Escape (it cancels whatever holds the pointer or the keyboard), no F12
// (drop-down terminals take it), and nothing of the keypad (its keys change with Num Lock, and
// the desktop's mouse keys take them). What is left is exactly 72 keys:
// - the normal layer names its terminal: terminals 1 to 8 type the digits 1 to 8, terminals A
//   to X the letters A to X;
// - joystick 1 types the arrow keys, joystick 2 Home, End, Delete and Page Down;
// - the shifted layer: 1' to 8' type F1 to F8, A' to X' the 24 keys left (9, 0, Y, Z, F9 to
//   F11, the punctuation keys, Space, Enter, Backspace, Tab, Insert, Page Up).
namespace pallix::wiring {

// The check codeset: named "WIRING CHECK", starting no application, with no letter.
const Codeset& checkCodeset();

// The key position number that the check codeset gives an input.
short checkKey(int input);

// The input that the check codeset gives a key position, if any.
std::optional<int> inputOfKey(int keyPosition);

// An input as the board and the simulated panel label it: its terminal ("U1", "3", "C"), with a
// prime for the shifted layer ("3'", "C'").
QString terminalLabel(int input);

// The note that a check is under way, beside the settings file: while it exists the encoder may
// hold the check codeset instead of the cabinet's.
QString pendingCheckPath(const QString& programDir);

}  // namespace pallix::wiring
