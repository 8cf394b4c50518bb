#pragma once

#include <QString>
#include <array>
#include <optional>

namespace pallix {

class Desktop;

// The launch target of a codeset that starts no application after its upload.
inline const QString kNoLaunchTarget = QStringLiteral("None");

// The current codeset: one for the whole run, owned by the program and handed by reference to
// the subsystems that read or change it.
struct Codeset {
    static constexpr int kInputs = 72;

    QString CodesetName;   // at most 15 characters from the editor; "NO NAME" when saved empty
    QString LaunchTarget;  // "None", or the full path of the application started after upload
    // Key position number of the key assigned to each input 0..71. Entry 72 belongs to the upload
    // (the mode byte); it is never read from or written to a file.
    std::array<short, kInputs + 1> KeyPos{};
    std::array<QString, kInputs> KeyLabel;  // short label of each input's key
    QString CurrentSet;                     // letter A..O of the loaded file; empty at start-up
};

// A lettered file's codeset read on its own, or why it could not be read.
struct CodesetRead {
    std::optional<Codeset> codeset;  // with CurrentSet the file's letter
    QString problem;                 // "the codeset file ... does not exist", ...
};

// The codeset files in the config folder: A.pxz to O.pxz and default.pxz.
// Every failure ends in a message to the user that names the file; nothing is changed then.
class CodesetStore {
public:
    CodesetStore(Codeset& current, Desktop& desktop);

    // ConfigPath: the config folder, with its trailing separator (set by the main window's load
    // event).
    void setConfigPath(const QString& configPath) { configPath_ = configPath; }
    const QString& configPath() const { return configPath_; }

    // Replaces the current codeset with ConfigPath + CurrentSet + ".pxz". Entry 72 of KeyPos is
    // not touched. A damaged file changes nothing and is reported; a missing lettered file loads
    // as an empty codeset. Returns whether the current codeset now holds that file's codeset.
    bool LoadCodeset();
    // Reads default.pxz into the current codeset, leaving CurrentSet as it is.
    bool LoadDefaultCodeset();
    // Writes the current codeset to default.pxz.
    bool SaveDefaultCodeset();
    // Writes the current codeset to its lettered file, ConfigPath + CurrentSet + ".pxz".
    bool SaveCodeset();
    // The name (first field) of a lettered file, for the selector's tool-tips: "NO NAME" when the
    // file does not exist yet, nothing when it cannot be read or its first line is damaged.
    // Reports nothing: a damaged file is reported when it is loaded.
    std::optional<QString> ReadCodesetName(QChar letter) const;
    // The whole codeset of a lettered file, without touching the current codeset. A missing
    // file is a problem here. Reports nothing: the problem is handed back as a sentence fragment.
    CodesetRead ReadCodeset(QChar letter) const;
    // The same for default.pxz, the codeset the encoder received last, with no letter.
    CodesetRead ReadDefaultCodeset() const;

    // Whether a text can be a codeset letter: one of the capital letters A to O.
    static bool isCodesetLetter(const QString& text);

    Codeset& current() { return current_; }

private:
    bool load(const QString& path, bool missingIsEmpty);
    bool save(const QString& path);
    CodesetRead read(const QString& path) const;

    Codeset& current_;
    Desktop& desktop_;
    QString configPath_;
};

}  // namespace pallix
