#pragma once

#include <QByteArray>
#include <QString>

namespace pallix {

class Desktop;

// The four mode settings of the main window, kept in the settings file, and the two parts of
// the log-on start command made from them. One for the whole run, owned by the program.
struct Settings {
    short PallixSetActive = 0;  // 1 PX mode chosen, 0 custom codeset mode
    short VEeprom = 0;          // 1 virtual-EEPROM mode on
    short DefaultSet = 0;       // 1..15: codeset A..O is the default set; 0 or less: none
    short StealthMode = 0;      // 1 stealth on
    QString StealthVar;         // " /S" or empty
    QString ProfileVar;         // " /P " and the default set's letter, or empty

    // ProfileVar := " /P " and the character with code DefaultSet + 64.
    void MakeProfileVar();
};

// The settings file Pxul3.ini, in the program's folder: Windows-1252 text of four lines, each
// ended by CR LF, in this order:
//   PALLIX_SET_ACTIVE=<PallixSetActive in decimal>
//   V_EEPROM=<VEeprom in decimal>
//   DEFAULT_SET=<the character with code DefaultSet + 64, upper case; "0" when DefaultSet is 0
//                or less, no default set>
//   STEALTH=<StealthMode in decimal>
//
// Reading takes four fields, in order, and uses only the last character of each: a field is the
// text up to the next comma or line end (CR LF, LF or CR), spaces in front skipped; a field
// that begins with a double quote runs to the closing quote, which is removed, and the rest up
// to the comma or line end is passed over. So the keys are recognised by position alone, and a
// comma inside a line starts a new field. Fields 1, 2 and 4 take the value of a digit and 0 for
// any other character or an empty field; field 3 takes the upper-case character's code
// (Windows-1252) minus 64, so "A".."O" give 1..15 and "0" gives -16; an empty field 3 is a
// failure.
namespace settingsfile {

inline const QString kFileName = QStringLiteral("Pxul3.ini");

// The file's bytes for `settings`.
QByteArray encode(const Settings& settings);

// Reads the four fields of `bytes` into the four variables of `settings`, each as soon as its
// field is read. Returns false at the first failure (a field missing, an empty field 3); the
// values read before it keep what was read, the others are not touched.
bool decode(const QByteArray& bytes, Settings& settings);

}  // namespace settingsfile

// The settings file of this program.
class SettingsFile {
public:
    // `programDir`: the program's folder, as the system reports it.
    SettingsFile(Settings& settings, Desktop& desktop, const QString& programDir);

    // The program's folder, a separator and the file name (whether the folder already ends in a
    // separator is not looked at).
    const QString& path() const { return path_; }

    // Writes the file from the four variables, through a temporary file renamed over the old
    // one. When it cannot be written the old file stays as it was, and the user is told once
    // per run, with the path and the reason; returns whether it was written.
    bool SaveSettings();

    // Reads the file into the four variables (see settingsfile::decode). False when the file is
    // missing or unreadable, or at the first failure of decode.
    bool read();

private:
    Settings& settings_;
    Desktop& desktop_;
    QString path_;
    bool toldUnwritable_ = false;
};

}  // namespace pallix
