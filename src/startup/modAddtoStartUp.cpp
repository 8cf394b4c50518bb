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

// The text in Windows-1252, or nothing when the code page cannot hold it exactly.
std::optional<std::string> toAnsi(const QString& text) {
    QStringEncoder encoder("windows-1252");
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) return {};
    return bytes.toStdString();
}

QString withoutLeadingSpaces(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text[start] == u' ') ++start;
    return text.mid(start);
}

std::vector<std::uint8_t> dword(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// The registry type and data for a value of a storable kind.
struct Stored {
    std::uint32_t type = 0;
    std::optional<std::vector<std::uint8_t>> data;  // nothing: the text has no Windows-1252 form
};

struct StoredKind {
    std::optional<Stored> operator()(std::int16_t value) const {
        return Stored{reg::kTypeDword, dword(value)};
    }
    std::optional<Stored> operator()(std::int32_t value) const {
        return Stored{reg::kTypeDword, dword(value)};
    }
    std::optional<Stored> operator()(const QString& text) const {
        const std::optional<std::string> ansi = toAnsi(text);
        if (!ansi) return Stored{reg::kTypeString, {}};
        std::vector<std::uint8_t> data(ansi->begin(), ansi->end());
        data.push_back(0);
        return Stored{reg::kTypeString, std::move(data)};
    }
    std::optional<Stored> operator()(const QByteArray& bytes) const {
        return Stored{reg::kTypeBinary, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
    }
    std::optional<Stored> operator()(bool) const { return {}; }
    std::optional<Stored> operator()(double) const { return {}; }
};

}  // namespace

ProgramFile ProgramFile::running(const QString& folder) {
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
    if (path.contains(u' ') || path.contains(u'\t')) path = u'"' + path + u'"';
    return path;
}

modAddtoStartUp::modAddtoStartUp(Registry& registry, ProgramFile programFile)
    : program(std::move(programFile)), registry_(registry) {}

void modAddtoStartUp::AddToStartUp(std::int32_t mode, QString entryName, QString command) {
    entryName = withoutLeadingSpaces(entryName);
    if (entryName.isEmpty()) entryName = kAppTitle;
    command = withoutLeadingSpaces(command);
    if (command.isEmpty()) command = commandPath(program, QStringLiteral(".Exe"));
    // Whether the registry took it is not looked at: registration fails silently.
    if (mode == 0)
        DeleteRegValue(kHKeyCurrentUser, kRunSubkey, entryName);
    else if (mode == 1)
        SetRegValue(kHKeyCurrentUser, kRunOnceSubkey, entryName, command);
    else
        SetRegValue(kHKeyCurrentUser, kRunSubkey, entryName, command);
}

bool modAddtoStartUp::DeleteRegValue(RegKey root, const QString& subkey, const QString& valueName) {
    const std::optional<std::string> key = toAnsi(subkey);
    const std::optional<std::string> name = toAnsi(valueName);
    if (!key || !name) return false;
    RegKey opened = 0;
    if (registry_.openKey(root, *key, reg::kKeyWrite, opened) != reg::kSuccess) return false;
    const std::int32_t result = registry_.deleteValue(opened, *name);
    registry_.closeKey(opened);
    return result == reg::kSuccess;
}

bool modAddtoStartUp::SetRegValue(RegKey root, const QString& subkey, const QString& valueName,
                                  const RegValue& value) {
    const std::optional<std::string> key = toAnsi(subkey);
    const std::optional<std::string> name = toAnsi(valueName);
    if (!key || !name) return false;
    RegKey opened = 0;
    if (registry_.openKey(root, *key, reg::kKeyWrite, opened) != reg::kSuccess) return false;
    const std::optional<Stored> stored = std::visit(StoredKind{}, value);
    if (!stored) {
        registry_.closeKey(opened);
        throw StartUpError(kUnsupportedValueType, "Unsupported value type");
    }
    std::int32_t result = reg::kErrorInvalidData;
    if (stored->data) result = registry_.setValue(opened, *name, stored->type, *stored->data);
    registry_.closeKey(opened);
    return result == reg::kSuccess;
}

}  // namespace pallix
