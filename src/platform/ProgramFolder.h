#pragma once

#include <QString>

namespace pallix {

// Where the program keeps its files: the config/ folder with the codeset files and the settings
// file Pxul3.ini lie in the program's folder. There are two layouts, chosen at start by what lies
// beside the executable:
//
// - Portable (always on Windows): a config/ folder beside the executable makes the executable's
//   folder the program's folder. A build tree and a copied folder run this way.
// - Installed (Linux, no config/ beside the executable): the program's folder is the user's data
//   folder, `<user data folder>/pallix-uploader`, made for the user alone (0700). Its config/
//   folder is seeded with the shipped codesets, which are installed in
//   `<prefix>/share/pallix-uploader/shipped/config/` (never the user's folder, even with the
//   prefix ~/.local) and found relative to the executable: a shipped file is copied where the user
//   has no file of that name, and a user's file is never overwritten.
struct ProgramLayout {
    QString folder;  // the program's folder, holding config/ and the settings file
    bool installed = false;
    // Why the user's data folder could not be made or seeded, or shipped codesets it lacks could
    // not be read; empty when all went well.
    QString problem;
};

// The layout for an executable in `executableDir`, with `userDataHome` as the user's data folder
// (see userDataHome; empty when there is none). When the data folder cannot be made or written,
// `problem` says so, naming the folder; the program's folder is then the data folder if it holds
// a config/ folder, else the folder of the shipped codesets, read as they are.
ProgramLayout chooseProgramFolder(const QString& executableDir, const QString& userDataHome);

// The user's data folder by the XDG rules, from the environment: $XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share when HOME names an existing folder by its absolute path.
// Empty when neither does: there is no usable home (without HOME, Qt's answer would be "/").
QString userDataHome();

// The layout of the running program: its executable's folder and the user's data folder.
ProgramLayout runningProgramFolder();

}  // namespace pallix
