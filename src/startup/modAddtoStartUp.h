#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>

#include "platform/Registry.h"

namespace pallix {

// A value handed to SetRegValue: a 16-bit or 32-bit integer, a text, a one-dimensional array of
// bytes, or a kind the registry is not given (a truth value, a floating-point number).
using RegValue = std::variant<std::int16_t, std::int32_t, QString, QByteArray, bool, double>;

// An error raised to the caller, with its number and description.
class StartUpError : public std::runtime_error {
public:
    StartUpError(int number, const char* description)
        : std::runtime_error(description), number_(number) {}
    int number() const { return number_; }

private:
    int number_;
};

inline constexpr int kUnsupportedValueType = 1001;  // "Unsupported value type"

// Where the running program lives: its folder, as the system reports it, and its file name
// without the ".exe" that Windows programs carry (on Linux: the executable's whole file name).
struct ProgramFile {
    QString folder;
    QString baseName;

    // The running executable, in `folder`.
    static ProgramFile running(const QString& folder);
};

// The program as the first word of a command line: its folder, a separator unless the folder
// already ends in one, its base name and, on Windows only, `windowsExtension`; in double quotes
// when the path holds a blank, so that the path cannot be cut at the blank and another program
// run in its place. On Linux the path has no extension added.
QString commandPath(const ProgramFile& program, const QString& windowsExtension);

// Whether a command line can name the program: the rules of command lines have no way to write
// a double quote in the program's path (possible on Linux), which would end the quoted path
// early and start another program.
bool commandCanHold(const ProgramFile& program);

// Why the registry gave `result` (a reg:: code), in words that follow "because".
QString describeRegistryResult(std::int32_t result);

// Log-on registration: writes and deletes values under the current user's Run key.
class modAddtoStartUp {
public:
    static inline const QString kRunSubkey =
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    static inline const QString kRunOnceSubkey = kRunSubkey + QStringLiteral("Once");

    modAddtoStartUp(Registry& registry, ProgramFile program);

    // mode 0 deletes entryName from the Run key, mode 1 writes it with `command` under RunOnce,
    // any other mode under Run. Leading spaces of entryName and command are removed; an empty
    // name becomes the application's title, an empty command the program's own path. Returns
    // the registry's result (reg::kSuccess when it worked; a text it cannot take:
    // reg::kErrorInvalidData).
    std::int32_t AddToStartUp(std::int32_t mode, QString entryName, QString command);

    // Deletes a value under an existing subkey of `root`; true when it was deleted.
    bool DeleteRegValue(RegKey root, const QString& subkey, const QString& valueName);

    // Stores a value under an existing subkey of `root`, typed by its kind: integers as REG_DWORD,
    // texts as REG_SZ (Windows-1252, or UTF-8 where the registry takes it, and one zero byte),
    // byte arrays as REG_BINARY. True when it was stored. Any other kind closes the key and
    // throws StartUpError 1001 "Unsupported value type". Texts that Windows-1252 cannot hold
    // exactly are not stored, unless the registry takes UTF-8.
    bool SetRegValue(RegKey root, const QString& subkey, const QString& valueName,
                     const RegValue& value);

    ProgramFile program;

private:
    // Opens `subkey` for writing and gives `valueName` in the registry's text; the registry's
    // result, or invalid data when a name cannot be written in its text.
    std::int32_t openForWriting(RegKey root, const QString& subkey, const QString& valueName,
                                RegKey& opened, std::string& name);
    std::int32_t deleteValue(RegKey root, const QString& subkey, const QString& valueName);
    std::int32_t setValue(RegKey root, const QString& subkey, const QString& valueName,
                          const RegValue& value);

    Registry& registry_;
};

}  // namespace pallix
