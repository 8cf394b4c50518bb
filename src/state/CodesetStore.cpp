/*
 * Connects the codeset files in the config folder with the program's single current codeset. Every
 * path is configPath_ followed by a letter and .pxz, or by default.pxz, so setConfigPath must run
 * before any load, save or read. readCodesetFile reads at most kReadLimit bytes, parses them and
 * sorts the outcome into missing, unreadable, damaged or read. load then either applies the
 * contents to current_ or shows one warning through desktop_. Saving serializes current_ first and
 * writes only when that succeeds, while the const read functions build a separate Codeset and
 * report nothing.
 */
#include "platform/Desktop.h"
#include "platform/RegularFile.h"
#include "state/Codeset.h"
#include "state/CodesetFile.h"

namespace pallix {
namespace {

const QString kDefaultFile = QStringLiteral("default.pxz");
const QString kExtension = QStringLiteral(".pxz");

FileRead readFile(const QString& path) {
    return readRegularFile(path, codesetfile::kReadLimit);
}

// A codeset file read and parsed, or what is wrong with it.
struct ParsedFile {
    // Missing is kept apart from Unreadable because a missing lettered file loads as an empty
    // codeset, while a missing default.pxz is an error.
    enum class Kind { Read, Missing, Unreadable, Damaged } kind = Kind::Read;
    std::optional<codesetfile::Contents> contents;  // Read: the file's codeset
    QString problem;  // otherwise what follows "the codeset file <path> ": "does not exist", ...
};

ParsedFile readCodesetFile(const QString& path) {
    using Kind = ParsedFile::Kind;
    const FileRead file = readFile(path);
    switch (file.state) {
        case FileRead::State::Missing:
            return {Kind::Missing, std::nullopt, QStringLiteral("does not exist")};
        case FileRead::State::Unreadable:
            return {Kind::Unreadable, std::nullopt,
                    QStringLiteral("could not be read: %1").arg(file.reason)};
        case FileRead::State::Read:
            break;
    }
    codesetfile::ParseResult parsed = codesetfile::parse(file.bytes);
    if (!parsed.ok())
        return {Kind::Damaged, std::nullopt,
                QStringLiteral("is damaged at line %1: %2")
                    .arg(parsed.damage.line)
                    .arg(parsed.damage.reason)};
    return {Kind::Read, std::move(parsed.contents), {}};
}

// The refusal only names the field, so the text shown comes from the codeset being saved; a key
// label is identified by its input number instead of being quoted.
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
    // Reached only when field holds a value outside the three enumerators.
    return refusal.reason;
}

}  // namespace

CodesetStore::CodesetStore(Codeset& current, Desktop& desktop)
    : current_(current), desktop_(desktop) {}

bool CodesetStore::isCodesetLetter(const QString& text) {
    // Exactly one character from A to O: "P", "AB" and the empty CurrentSet of start-up are all
    // refused.
    return text.size() == 1 && text[0] >= QLatin1Char('A') && text[0] <= QLatin1Char('O');
}

bool CodesetStore::LoadCodeset() {
    // Checked before the path is built, so this route loads only A.pxz to O.pxz.
    if (!isCodesetLetter(current_.CurrentSet)) {
        desktop_.message(
            QStringLiteral("There is no codeset \"%1\": codesets are lettered A to O.\n"
                           "The current codeset was left unchanged.")
                .arg(current_.CurrentSet),
            Desktop::Icon::Warning);
        return false;
    }
    // true: a letter with no file yet loads the empty codeset, "NO NAME" with every key 0.
    return load(configPath_ + current_.CurrentSet + kExtension, true);
}

bool CodesetStore::LoadDefaultCodeset() {
    return load(configPath_ + kDefaultFile, false);
}

bool CodesetStore::load(const QString& path, bool missingIsEmpty) {
    using Kind = ParsedFile::Kind;
    const ParsedFile file = readCodesetFile(path);
    if (file.kind == Kind::Read) {
        // apply leaves KeyPos entry 72 and CurrentSet alone, so the mode byte and the chosen
        // letter survive a load.
        codesetfile::apply(*file.contents, current_);
        return true;
    }
    // Only a lettered file may be missing; a missing default.pxz falls through to the warning
    // below.
    if (file.kind == Kind::Missing && missingIsEmpty) {
        codesetfile::apply(codesetfile::emptyContents(), current_);
        return true;
    }
    QString remedy;
    switch (file.kind) {
        case Kind::Missing:
            remedy = QStringLiteral("The file is written after every successful upload.");
            break;
        case Kind::Unreadable:
            remedy =
                QStringLiteral("Check that the file may be read, then load the codeset again.");
            break;
        case Kind::Read:
        case Kind::Damaged:
            remedy = QStringLiteral(
                "Repair the file or replace it with a sound copy, then load the codeset again.");
            break;
    }
    desktop_.message(QStringLiteral("The codeset file %1 %2.\nThe current codeset was left "
                                    "unchanged. %3")
                         .arg(path, file.problem, remedy),
                     Desktop::Icon::Warning);
    return false;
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
    // Serializing first means a refused text stops the save before the file is touched, leaving
    // the old file as it was.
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
    const FileRead file = readFile(configPath_ + letter + kExtension);
    switch (file.state) {
        case FileRead::State::Missing:
            // The same "NO NAME" that loading a missing lettered file puts into the current
            // codeset.
            return codesetfile::emptyContents().CodesetName;
        case FileRead::State::Unreadable:
            return std::nullopt;
        case FileRead::State::Read:
            break;
    }
    return codesetfile::parseName(file.bytes).name;
}

CodesetRead CodesetStore::ReadCodeset(QChar letter) const {
    CodesetRead result = read(configPath_ + letter + kExtension);
    // Only the lettered read sets CurrentSet; ReadDefaultCodeset leaves it empty.
    if (result.codeset) result.codeset->CurrentSet = letter;
    return result;
}

CodesetRead CodesetStore::ReadDefaultCodeset() const {
    return read(configPath_ + kDefaultFile);
}

CodesetRead CodesetStore::read(const QString& path) const {
    const ParsedFile file = readCodesetFile(path);
    if (!file.contents)
        return {std::nullopt, QStringLiteral("the codeset file %1 %2").arg(path, file.problem)};
    // A fresh Codeset, so KeyPos entry 72 is 0 and CurrentSet is empty unless the caller sets
    // them.
    Codeset codeset;
    codesetfile::apply(*file.contents, codeset);
    return {std::move(codeset), {}};
}

}  // namespace pallix
