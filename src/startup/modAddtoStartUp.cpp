/*
 * Registers the program to start at log-on by writing or deleting a value under the current user's
 * Run or RunOnce key through a Registry object. AddToStartUp fills in defaults and then calls
 * deleteValue or setValue. Both of these open the key through openForWriting, which first converts
 * the subkey and value name to the registry's text, and both close the key they opened. setValue
 * turns a RegValue into a registry type and bytes with the StoredKind visitor, and the free
 * helpers build a quoted command path and word a registry result.
 */
#include "modAddtoStartUp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <optional>
#include <vector>

#include "platform/Desktop.h"

namespace pallix {
namespace {

// The text as the registry takes it: in UTF-8 where it says so, else in Windows-1252; nothing
// when the code page cannot hold it exactly.
std::optional<std::string> toRegistryText(const QString& text, bool utf8) {
    // Where the registry takes UTF-8 every text passes; otherwise a character outside Windows-1252
    // sets the encoder's error flag and nothing is returned, so a text that differs from the one
    // asked for is never written.
    if (utf8) return text.toStdString();
    QStringEncoder encoder("windows-1252");
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) return {};
    return bytes.toStdString();
}

QString withoutLeadingSpaces(const QString& text) {
    // Only leading spaces go; tabs and trailing spaces stay, so "  app " becomes "app " and a name
    // of only spaces becomes empty.
    qsizetype start = 0;
    while (start < text.size() && text[start] == u' ') ++start;
    return text.mid(start);
}

std::vector<std::uint8_t> dword(std::int32_t value) {
    // Little-endian bytes of the two's-complement bits, as REG_DWORD stores them: 258 gives 02 01
    // 00 00, and -1 gives FF FF FF FF.
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// The registry type and data for a value of a storable kind.
struct Stored {
    std::uint32_t type = 0;
    std::optional<std::vector<std::uint8_t>> data;  // nothing: the text has no Windows-1252 form
};

// Visitor for std::visit over RegValue, giving the registry type and bytes for each kind, or
// nothing for kinds the registry is not given.
struct StoredKind {
    bool utf8 = false;  // texts in UTF-8 instead of Windows-1252
    // A 16-bit value is sign-extended to 32 bits, so -2 is stored as FE FF FF FF.
    std::optional<Stored> operator()(std::int16_t value) const {
        return Stored{reg::kTypeDword, dword(value)};
    }
    std::optional<Stored> operator()(std::int32_t value) const {
        return Stored{reg::kTypeDword, dword(value)};
    }
    std::optional<Stored> operator()(const QString& text) const {
        const std::optional<std::string> ansi = toRegistryText(text, utf8);
        // A text the code page cannot hold still yields a Stored, only without data, so setValue
        // answers invalid data rather than throwing.
        if (!ansi) return Stored{reg::kTypeString, {}};
        std::vector<std::uint8_t> data(ansi->begin(), ansi->end());
        // REG_SZ data carries its terminating zero byte: "ab" is stored as 61 62 00.
        data.push_back(0);
        return Stored{reg::kTypeString, std::move(data)};
    }
    std::optional<Stored> operator()(const QByteArray& bytes) const {
        return Stored{reg::kTypeBinary, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
    }
    // Truth values and floating-point numbers get nothing, which makes setValue close the key and
    // throw StartUpError 1001.
    std::optional<Stored> operator()(bool) const { return {}; }
    std::optional<Stored> operator()(double) const { return {}; }
};

}  // namespace

ProgramFile ProgramFile::running(const QString& folder) {
    // completeBaseName drops only the last suffix, so "app.exe" gives "app" on Windows, while
    // elsewhere the whole file name is kept.
    const QFileInfo executable(QCoreApplication::applicationFilePath());
#ifdef Q_OS_WIN
    return {QDir::toNativeSeparators(folder), executable.completeBaseName()};
#else
    return {QDir::toNativeSeparators(folder), executable.fileName()};
#endif
}

QString commandPath(const ProgramFile& program, const QString& windowsExtension) {
    const QChar separator = QDir::separator();
    QString path = program.folder;
    if (!path.endsWith(separator)) path += separator;
    path += program.baseName;
#ifdef Q_OS_WIN
    path += windowsExtension;
#else
    Q_UNUSED(windowsExtension);
#endif
    // Quoted only when it holds a space or tab: C:\My Apps\app.Exe becomes "C:\My Apps\app.Exe",
    // while C:\Apps\app.Exe stays bare.
    if (path.contains(u' ') || path.contains(u'\t')) path = u'"' + path + u'"';
    return path;
}

bool commandCanHold(const ProgramFile& program) {
    return !program.folder.contains(u'"') && !program.baseName.contains(u'"');
}

QString describeRegistryResult(std::int32_t result) {
    switch (result) {
        case reg::kSuccess:
            return QStringLiteral("it was stored");
        case reg::kErrorFileNotFound:
            return QStringLiteral(
                "the place for log-on entries does not exist (on Linux the configuration "
                "folder, $XDG_CONFIG_HOME or ~/.config)");
        case reg::kErrorAccessDenied:
            return QStringLiteral(
                "the place for log-on entries may not be written to, or the entry there is not "
                "an ordinary file");
        case reg::kErrorInvalidData:
            return QStringLiteral(
                "a log-on entry cannot hold this start command (a desktop entry cannot start a "
                "program whose path holds \"=\" or \"%\", and the registry holds only what "
                "the system's code page can write)");
        case reg::kErrorWriteFault:
            return QStringLiteral("writing the entry failed (is the disk full?)");
        case reg::kErrorFilenameTooLong:
            return QStringLiteral("the entry's file name is too long");
        default:
            return QStringLiteral("the system reported error %1").arg(result);
    }
}

modAddtoStartUp::modAddtoStartUp(Registry& registry, ProgramFile programFile)
    : program(std::move(programFile)), registry_(registry) {}

std::int32_t modAddtoStartUp::AddToStartUp(std::int32_t mode, QString entryName, QString command) {
    entryName = withoutLeadingSpaces(entryName);
    if (entryName.isEmpty()) entryName = kAppTitle;
    command = withoutLeadingSpaces(command);
    // The default command is the program's own path, with ".Exe" appended only on Windows.
    if (command.isEmpty()) command = commandPath(program, QStringLiteral(".Exe"));
    // Deletion always looks in the Run key, even for an entry that mode 1 wrote under RunOnce;
    // every mode other than 0 and 1 writes under Run.
    if (mode == 0) return deleteValue(kHKeyCurrentUser, kRunSubkey, entryName);
    return setValue(kHKeyCurrentUser, mode == 1 ? kRunOnceSubkey : kRunSubkey, entryName, command);
}

bool modAddtoStartUp::DeleteRegValue(RegKey root, const QString& subkey, const QString& valueName) {
    return deleteValue(root, subkey, valueName) == reg::kSuccess;
}

std::int32_t modAddtoStartUp::openForWriting(RegKey root, const QString& subkey,
                                             const QString& valueName, RegKey& opened,
                                             std::string& name) {
    // Both names are converted before the key is opened, so a name the code page cannot hold
    // returns invalid data and leaves no key to close.
    const std::optional<std::string> key = toRegistryText(subkey, registry_.takesUtf8());
    const std::optional<std::string> text = toRegistryText(valueName, registry_.takesUtf8());
    if (!key || !text) return reg::kErrorInvalidData;
    name = *text;
    return registry_.openKey(root, *key, reg::kKeyWrite, opened);
}

std::int32_t modAddtoStartUp::deleteValue(RegKey root, const QString& subkey,
                                          const QString& valueName) {
    RegKey opened = 0;
    std::string name;
    if (const std::int32_t result = openForWriting(root, subkey, valueName, opened, name);
        result != reg::kSuccess)
        return result;
    const std::int32_t result = registry_.deleteValue(opened, name);
    // The key is closed whatever the delete returned, and the delete's result is passed on.
    registry_.closeKey(opened);
    return result;
}

bool modAddtoStartUp::SetRegValue(RegKey root, const QString& subkey, const QString& valueName,
                                  const RegValue& value) {
    return setValue(root, subkey, valueName, value) == reg::kSuccess;
}

std::int32_t modAddtoStartUp::setValue(RegKey root, const QString& subkey, const QString& valueName,
                                       const RegValue& value) {
    RegKey opened = 0;
    std::string name;
    if (const std::int32_t result = openForWriting(root, subkey, valueName, opened, name);
        result != reg::kSuccess)
        return result;
    const std::optional<Stored> stored = std::visit(StoredKind{registry_.takesUtf8()}, value);
    if (!stored) {
        registry_.closeKey(opened);
        // The key is closed first, since the throw skips the close below.
        throw StartUpError(kUnsupportedValueType, "Unsupported value type");
    }
    // Starts as invalid data so that a text with no Windows-1252 form, which is known only after
    // the key was opened, is refused with nothing written.
    std::int32_t result = reg::kErrorInvalidData;
    if (stored->data) result = registry_.setValue(opened, name, stored->type, *stored->data);
    registry_.closeKey(opened);
    return result;
}

}  // namespace pallix
