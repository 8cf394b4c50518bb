#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>

#include "platform/Desktop.h"
#include "platform/RegularFile.h"

namespace pallix {
namespace {

// The settings file is a few dozen bytes; reading stops here, so that a stray huge file cannot
// exhaust memory.
constexpr qint64 kReadLimit = 1 << 20;

// The Windows-1252 character of `code` in upper case; unchanged when its upper case is not a
// Windows-1252 character.
char upperAnsi(char code) {
    QStringDecoder decoder("windows-1252");
    const QString character = decoder.decode(QByteArrayView(&code, 1));
    if (character.size() != 1) return code;
    QStringEncoder encoder("windows-1252");
    const QByteArray upper = encoder.encode(QString(character[0].toUpper()));
    if (encoder.hasError() || upper.size() != 1) return code;
    return upper[0];
}

// The numeric value of a field's last character: a digit's value, else 0.
short digitValue(const QByteArray& field) {
    if (field.isEmpty()) return 0;
    const char last = field.back();
    return last >= '0' && last <= '9' ? static_cast<short>(last - '0') : 0;
}

// The comma-and-line-end field reader.
class FieldReader {
public:
    explicit FieldReader(const QByteArray& bytes) : bytes_(bytes) {}

    // The next field, or nothing at the end of the data.
    std::optional<QByteArray> next() {
        while (pos_ < bytes_.size() && bytes_[pos_] == ' ') ++pos_;
        if (pos_ >= bytes_.size()) return {};
        QByteArray field;
        if (bytes_[pos_] == '"') {
            const qsizetype close = bytes_.indexOf('"', pos_ + 1);
            const qsizetype end = close < 0 ? bytes_.size() : close;
            field = bytes_.mid(pos_ + 1, end - pos_ - 1);
            pos_ = close < 0 ? end : close + 1;
            while (pos_ < bytes_.size() && !isDelimiter(bytes_[pos_])) ++pos_;
        } else {
            const qsizetype start = pos_;
            while (pos_ < bytes_.size() && !isDelimiter(bytes_[pos_])) ++pos_;
            field = bytes_.mid(start, pos_ - start);
        }
        skipDelimiter();
        return field;
    }

private:
    static bool isDelimiter(char c) { return c == ',' || c == '\r' || c == '\n'; }

    void skipDelimiter() {
        if (pos_ >= bytes_.size()) return;
        const char c = bytes_[pos_++];
        if (c == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
    }

    const QByteArray& bytes_;
    qsizetype pos_ = 0;
};

}  // namespace

void Settings::MakeProfileVar() {
    QStringDecoder decoder("windows-1252");
    const char letter = static_cast<char>(DefaultSet + 64);
    ProfileVar = QStringLiteral(" /P ") + decoder.decode(QByteArrayView(&letter, 1));
}

namespace settingsfile {

QByteArray encode(const Settings& settings) {
    QByteArray bytes;
    bytes += "PALLIX_SET_ACTIVE=" + QByteArray::number(settings.PallixSetActive) + "\r\n";
    bytes += "V_EEPROM=" + QByteArray::number(settings.VEeprom) + "\r\n";
    bytes += "DEFAULT_SET=";
    // No default set (0 or less) is written as "0": the character below "A" that a negative
    // value stands for could be a comma or a line end, which would shift the fields after it.
    if (settings.DefaultSet <= 0)
        bytes += '0';
    else
        bytes += upperAnsi(static_cast<char>(settings.DefaultSet + 64));
    bytes += "\r\n";
    bytes += "STEALTH=" + QByteArray::number(settings.StealthMode) + "\r\n";
    return bytes;
}

bool decode(const QByteArray& bytes, Settings& settings) {
    FieldReader reader(bytes);
    const std::optional<QByteArray> active = reader.next();
    if (!active) return false;
    settings.PallixSetActive = digitValue(*active);
    const std::optional<QByteArray> eeprom = reader.next();
    if (!eeprom) return false;
    settings.VEeprom = digitValue(*eeprom);
    const std::optional<QByteArray> defaultSet = reader.next();
    if (!defaultSet || defaultSet->isEmpty()) return false;
    settings.DefaultSet =
        static_cast<short>(static_cast<unsigned char>(upperAnsi(defaultSet->back())) - 64);
    const std::optional<QByteArray> stealth = reader.next();
    if (!stealth) return false;
    settings.StealthMode = digitValue(*stealth);
    return true;
}

}  // namespace settingsfile

SettingsFile::SettingsFile(Settings& settings, Desktop& desktop, const QString& programDir)
    : settings_(settings),
      desktop_(desktop),
      path_(QDir::toNativeSeparators(programDir + QDir::separator() + settingsfile::kFileName)) {}

bool SettingsFile::SaveSettings() {
    const QByteArray bytes = settingsfile::encode(settings_);
    QString reason;
    const QFileInfo existing(path_);
    if (existing.exists() && existing.isFile() && !existing.isWritable()) {
        reason = QStringLiteral("the file is read-only");
    } else {
        reason = writeWholeFile(path_, bytes);
        if (reason.isEmpty()) return true;
    }
    if (!toldUnwritable_) {
        toldUnwritable_ = true;
        desktop_.message(
            QStringLiteral("The settings could not be saved to %1: %2.\n"
                           "The modes you chose apply until the program ends, and the file was "
                           "left as it was. To keep them, make sure the program's folder and this "
                           "file may be written to; the settings are saved again at every change.")
                .arg(path_, reason),
            Desktop::Icon::Warning);
    }
    return false;
}

bool SettingsFile::read() {
    const FileRead file = readRegularFile(path_, kReadLimit);
    if (file.state != FileRead::State::Read) return false;
    return settingsfile::decode(file.bytes, settings_);
}

}  // namespace pallix
