#include "platform/Desktop.h"
#include "platform/RegularFile.h"
#include "state/Codeset.h"
#include "state/CodesetFile.h"

namespace pallix {
namespace {

const QString kDefaultFile = QStringLiteral("default.pxz");
const QString kExtension = QStringLiteral(".pxz");

using FileBytes = FileRead;

FileBytes readFile(const QString& path) {
    return readRegularFile(path, codesetfile::kReadLimit);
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
    // A failed write leaves the old file as it was.
    if (const QString reason = writeWholeFile(path, *content.bytes); !reason.isEmpty()) {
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
