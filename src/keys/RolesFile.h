#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "Roles.h"

// The roles file Pxul3Roles.ini, beside the settings file Pxul3.ini: ASCII text, lines ended by
// CR LF, a comment line first (";"), then one line per input 0..71 in order, "NAME=ROLE":
//   NAME  the input as the board names it: a joystick direction by its terminal ("U1"), a
//         button's normal layer by its terminal ("1", "C"), its shifted layer by the terminal
//         and " SHIFTED" ("C SHIFTED")
//   ROLE  the role's word: "P1_UP" .. "P4_COIN", "MENU", "EXIT", "PAUSE", "SAVE_STATE",
//         "LOAD_STATE", or "NONE"
// Reading takes the lines in any order, ignores empty lines and lines beginning with ";", and
// allows spaces around NAME and ROLE and lines ended by LF alone. Every input must stand there
// exactly once; anything else (an unknown name or role, an input named twice or missing, a line
// without "=", a byte that is not ASCII) makes the file damaged, and nothing of it is taken.
namespace pallix::roles {

inline const QString kRolesFileName = QStringLiteral("Pxul3Roles.ini");

// A roles file is well under 2 KiB; reading stops at this bound.
inline constexpr qint64 kRolesReadLimit = 64 * 1024;

// The program's folder, a separator and the file name, as the settings file's path is made.
QString rolesFilePath(const QString& programDir);

// The input's name in the file: "U1", "C", "C SHIFTED".
QString fileName(int input);

QByteArray encode(const InputRoles& roles);

struct Decoded {
    std::optional<InputRoles> roles;
    int line = 0;    // where it is damaged: 1-based line, 0 for the file as a whole
    QString reason;  // why, as a sentence fragment
};
Decoded decode(const QByteArray& bytes);

// What reading the file gave: its roles, or the defaults when it is missing or damaged.
struct RolesRead {
    InputRoles roles;
    bool fromFile = false;  // the roles are the file's
    QString problem;        // when the file is damaged or unreadable: the message, whole
};
RolesRead readRolesFile(const QString& path);

// Writes the file through the program's one writer. Returns an empty text when written, else
// the message, whole.
QString writeRolesFile(const QString& path, const InputRoles& roles);

}  // namespace pallix::roles
