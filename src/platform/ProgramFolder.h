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
//   folder, `<user data folder>/pallix-uploader`. Its config/ folder is seeded with the shipped
//   codesets, which are installed in `<prefix>/share/pallix-uploader/config/` and found relative
//   to the executable: a shipped file is copied where the user has no file of that name, and a
//   user's file is never overwritten.
struct ProgramLayout {
    QString folder;  // the program's folder, holding config/ and the settings file
    bool installed = false;
    QString problem;  // why the user's data folder could not be made or seeded; empty when it was
};

// The layout for an executable in `executableDir`, with `userDataHome` as the user's data folder
// ($XDG_DATA_HOME, or ~/.local/share). When the data folder cannot be made or written, `problem`
// says so, naming the folder; the program's folder is then the data folder if it holds a config/
// folder, else the folder of the shipped codesets, read as they are.
ProgramLayout chooseProgramFolder(const QString& executableDir, const QString& userDataHome);

// The layout of the running program: its executable's folder and the user's data folder.
ProgramLayout runningProgramFolder();

}  // namespace pallix
