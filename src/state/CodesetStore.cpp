#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/Desktop.h"
#include "state/Codeset.h"
#include "state/CodesetFile.h"

namespace pallix {
namespace {

// A codeset file is well under a kilobyte; the first 74 lines of anything that is a codeset file
// lie within this many bytes. Reading stops there, so that a stray huge file cannot exhaust
// memory.
constexpr qint64 kReadLimit = 1 << 20;

const QString kDefaultFile = QStringLiteral("default.pxz");
const QString kExtension = QStringLiteral(".pxz");

struct FileBytes {
    enum class State { Read, Missing, Unreadable } state = State::Read;
    QByteArray bytes;
    QString reason;  // why it could not be read
};

FileBytes readFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return {FileBytes::State::Missing, {}, {}};
    if (info.isDir())
        return {FileBytes::State::Unreadable, {}, QStringLiteral("it is a folder, not a file")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {FileBytes::State::Unreadable, {}, file.errorString()};
    QByteArray bytes = file.read(kReadLimit);
    if (file.error() != QFileDevice::NoError)
        return {FileBytes::State::Unreadable, {}, file.errorString()};
    return {FileBytes::State::Read, std::move(bytes), {}};
}

QString describe(const codesetfile::Refusal& refusal, const Codeset& codeset) {
    using Field = codesetfile::Refusal::Field;
    switch (refusal.field) {
        case Field::CodesetName:
            return QStringLiteral("the codeset name \"%1\" %2")
                .arg(codeset.CodesetName, refusal.reason);
        case Field::LaunchTarget:
            return QStringLiteral("the launch target \"%1\" %2")
                .arg(codeset.LaunchTarget, refusal.reason);
        case Field::KeyLabel:
            return QStringLiteral("the key label of input %1 %2")
                .arg(refusal.input)
                .arg(refusal.reason);
        case Field::KeyPos:
            return QStringLiteral("the key position number of input %1 %2")
                .arg(refusal.input)
                .arg(refusal.reason);
    }
    return refusal.reason;
}

}  // namespace

CodesetStore::CodesetStore(Codeset& current, Desktop& desktop)
    : current_(current), desktop_(desktop) {}

bool CodesetStore::isCodesetLetter(const QString& text) {
    return text.size() == 1 && text[0] >= QLatin1Char('A') && text[0] <= QLatin1Char('O');
}

bool CodesetStore::LoadCodeset() {
    if (!isCodesetLetter(current_.CurrentSet)) {
        desktop_.message(
            QStringLiteral("There is no codeset \"%1\": codesets are lettered A to O.\n"
                           "The current codeset was left unchanged.")
                .arg(current_.CurrentSet),
            Desktop::Icon::Warning);
        return false;
    }
    return load(configPath_ + current_.CurrentSet + kExtension, true);
}

bool CodesetStore::LoadDefaultCodeset() {
    return load(configPath_ + kDefaultFile, false);
}

bool CodesetStore::load(const QString& path, bool missingIsEmpty) {
    const FileBytes file = readFile(path);
    switch (file.state) {
        case FileBytes::State::Missing:
            if (missingIsEmpty) {
                codesetfile::apply(codesetfile::emptyContents(), current_);
                return true;
            }
            desktop_.message(QStringLiteral("The codeset file %1 does not exist.\n"
                                            "The current codeset was left unchanged. The file is "
                                            "written after every successful upload.")
                                 .arg(path),
                             Desktop::Icon::Warning);
            return false;
        case FileBytes::State::Unreadable:
            desktop_.message(
                QStringLiteral("The codeset file %1 could not be read: %2.\n"
                               "The current codeset was left unchanged. Check that the "
                               "file may be read, then load the codeset again.")
                    .arg(path, file.reason),
                Desktop::Icon::Warning);
            return false;
        case FileBytes::State::Read:
            break;
    }
    const codesetfile::ParseResult parsed = codesetfile::parse(file.bytes);
    if (!parsed.ok()) {
        desktop_.message(QStringLiteral("The codeset file %1 is damaged at line %2: %3.\n"
                                        "The current codeset was left unchanged. Repair the file "
                                        "or replace it with a sound copy, then load the codeset "
                                        "again.")
                             .arg(path)
                             .arg(parsed.damage.line)
                             .arg(parsed.damage.reason),
                         Desktop::Icon::Warning);
        return false;
    }
    codesetfile::apply(*parsed.contents, current_);
    return true;
}

bool CodesetStore::SaveDefaultCodeset() {
    return save(configPath_ + kDefaultFile);
}

bool CodesetStore::SaveCodeset() {
    if (!isCodesetLetter(current_.CurrentSet)) {
        desktop_.message(QStringLiteral("The codeset was not saved: \"%1\" is not a codeset letter "
                                        "(codesets are lettered A to O).")
                             .arg(current_.CurrentSet),
                         Desktop::Icon::Warning);
        return false;
    }
    return save(configPath_ + current_.CurrentSet + kExtension);
}

bool CodesetStore::save(const QString& path) {
    const codesetfile::SerializeResult content = codesetfile::serialize(current_);
    if (!content.ok()) {
        desktop_.message(QStringLiteral("The codeset was not saved to %1: %2.\n"
                                        "Nothing was written; the file was left as it was. "
                                        "Choose a text that can be stored, then save again.")
                             .arg(path, describe(content.refusal, current_)),
                         Desktop::Icon::Warning);
        return false;
    }
    // The new content goes to a temporary file beside the old one, which replaces it only when
    // it is complete: a failed write leaves the old file as it was. The buffer is flushed and
    // checked before the commit, because a commit does not see every error of its own flush
    // (a disk that fills up would leave a cut-off file in place of the old one).
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) written = file.write(*content.bytes) == content.bytes->size();
    if (written) written = file.flush();
    if (written) written = file.commit();
    if (!written) {
        const QString reason = file.errorString();
        file.cancelWriting();
        desktop_.message(QStringLiteral("The codeset could not be saved to %1: %2.\n"
                                        "The file was left as it was. Check that the config "
                                        "folder exists and may be written to, then try again.")
                             .arg(path, reason),
                         Desktop::Icon::Warning);
        return false;
    }
    return true;
}

std::optional<QString> CodesetStore::ReadCodesetName(QChar letter) const {
    const FileBytes file = readFile(configPath_ + letter + kExtension);
    switch (file.state) {
        case FileBytes::State::Missing:
            return codesetfile::emptyContents().CodesetName;
        case FileBytes::State::Unreadable:
            return std::nullopt;
        case FileBytes::State::Read:
            break;
    }
    return codesetfile::parseName(file.bytes).name;
}

CodesetRead CodesetStore::ReadCodeset(QChar letter) const {
    const QString path = configPath_ + letter + kExtension;
    const FileBytes file = readFile(path);
    switch (file.state) {
        case FileBytes::State::Missing:
            return {std::nullopt, QStringLiteral("the codeset file %1 does not exist").arg(path)};
        case FileBytes::State::Unreadable:
            return {
                std::nullopt,
                QStringLiteral("the codeset file %1 could not be read: %2").arg(path, file.reason)};
        case FileBytes::State::Read:
            break;
    }
    const codesetfile::ParseResult parsed = codesetfile::parse(file.bytes);
    if (!parsed.ok())
        return {std::nullopt, QStringLiteral("the codeset file %1 is damaged at line %2: %3")
                                  .arg(path)
                                  .arg(parsed.damage.line)
                                  .arg(parsed.damage.reason)};
    Codeset codeset;
    codesetfile::apply(*parsed.contents, codeset);
    codeset.CurrentSet = letter;
    return {std::move(codeset), {}};
}

}  // namespace pallix
