#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <span>

#include "Roles.h"
#include "state/Codeset.h"

// The codeset and the panel's roles as two emulators' own input configuration: a MAME controller
// file and the binds of a RetroArch configuration, each in that program's own key names.
namespace pallix::emulators {

enum class Emulator { Mame, RetroArch };

// "MAME", "RetroArch".
QString programName(Emulator emulator);

// A key that the editor can assign, with its names in the emulators' configuration files.
struct KeyNames {
    short position;
    const char* mame;       // MAME's KEYCODE name
    const char* retroarch;  // RetroArch's key name
};
std::span<const KeyNames> keyNames();

// The emulator's name of the key at a key position: none for a position that is no key the
// editor can assign, which is never written under a guessed name.
QString keyName(Emulator emulator, int position);

// The key as people read it: the editor's caption ("L Ctrl"; the keypad's "." and "-" with
// "(keypad)"), or "key NUMBER".
QString keyWords(int position);

// What the emulator binds a role to in its file: a MAME port type ("P1_BUTTON1", "START1",
// "UI_CONFIGURE") or a RetroArch setting ("input_player1_a", "input_menu_toggle").
QString bindName(Emulator emulator, roles::Role role);

// One of the emulator's own functions that it takes keys for by default, while a game runs.
struct OwnFunction {
    const char* bind;      // as in bindName: MAME's port type, RetroArch's setting
    const char* name;      // the emulator's own name for it
    const char* sequence;  // its default keys in the emulator's names: for MAME a sequence
                           // ("KEYCODE_P NOT KEYCODE_LSHIFT OR ..."), for RetroArch one key
};
std::span<const OwnFunction> ownFunctions(Emulator emulator);

// A file for the emulator and what was said about it.
struct Export {
    QByteArray file;
    QStringList notes;       // keys left out of the file, one sentence each
    QStringList collisions;  // keys the emulator keeps for its own functions, one entry each
};

// The codeset's keys for the roles of its inputs, in the emulator's file format. A role whose
// inputs send no key that the emulator can bind is left out; so are, for RetroArch, which binds
// one key to each function, all keys of a role but its first input's. Both the notes and the
// collisions stand as a comment at the top of the file.
Export exportFor(Emulator emulator, const Codeset& codeset, const roles::InputRoles& roles);

// What the export says besides its file: each key left out and each key that the emulator keeps
// for itself, one sentence each, beginning in lower case ("a key that MAME keeps for itself: ...").
QStringList report(Emulator emulator, const Export& result);

// An export written to a file through the program's one writer.
struct Written {
    Export result;
    QString problem;  // empty when written; else why not, a sentence beginning in lower case
};
Written writeExport(Emulator emulator, const Codeset& codeset, const roles::InputRoles& roles,
                    const QString& path);

// Every key of the codeset that the emulator takes by default for one of its own functions
// and that no role of its export rebinds: "O (normal), O (shifted) send P: MAME's Pause".
QStringList collisions(Emulator emulator, const Codeset& codeset, const roles::InputRoles& roles);

}  // namespace pallix::emulators
