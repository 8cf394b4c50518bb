/*
 * Saves and loads the role of each of the board's inputs as a text file of INPUT=ROLE lines. The
 * input names come from the board's terminals, and the role words come from token/fromToken.
 * encode writes every input in order, and decode accepts only a file that names each input exactly
 * once. readRolesFile always gives usable roles: it falls back to the defaults and explains why
 * whenever the file is missing, unreadable, too large or damaged.
 */
#include "RolesFile.h"

#include <QDir>
#include <QList>

#include "BoardTerminals.h"
#include "platform/RegularFile.h"

namespace pallix::roles {

QString rolesFilePath(const QString& programDir) {
    return QDir::toNativeSeparators(programDir + QDir::separator() + kRolesFileName);
}

// The input's terminal name, with " SHIFTED" added when the input is that terminal's shifted
// layer, so the two layers of one terminal get distinct names.
QString fileName(int input) {
    const board::InputTerminal owner = board::terminalOf(input);
    const QString name = QString::fromLatin1(owner.terminal->name);
    return owner.shifted ? name + QStringLiteral(" SHIFTED") : name;
}

// One comment line, then one line for each input 0..kInputs-1 in order, all ending in CRLF; every
// input is written, including those with NONE.
QByteArray encode(const InputRoles& roles) {
    QByteArray bytes =
        "; Pallix Uploader: the role of each input of the panel, INPUT=ROLE (ROLE NONE: no "
        "role).\r\n";
    for (int input = 0; input < Codeset::kInputs; ++input)
        bytes += (fileName(input) + u'=' + token(roles[std::size_t(input)])).toLatin1() + "\r\n";
    return bytes;
}

Decoded decode(const QByteArray& bytes) {
    // Rejecting non-ASCII first means the Latin-1 conversion below only ever sees ASCII.
    for (char c : bytes)
        if (static_cast<unsigned char>(c) > 127)
            return {std::nullopt, 0, QStringLiteral("it holds a byte that is not ASCII text")};
    InputRoles roles;
    roles.fill(kNone);
    std::array<bool, Codeset::kInputs> seen{};
    // Splitting on '\n' accepts both LF and CRLF files, because trimmed() drops the leftover '\r'.
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Line numbers count from 1; reasons that concern the whole file carry 0, which
        // readRolesFile shows with no "at line".
        const int lineNumber = int(i) + 1;
        const QString line = QString::fromLatin1(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) return {std::nullopt, lineNumber, QStringLiteral("the line has no \"=\"")};
        const QString name = line.left(equals).trimmed();
        const QString word = line.mid(equals + 1).trimmed();
        int input = -1;
        // Names must match fileName exactly, case included, so "i shifted" is no input.
        for (int candidate = 0; candidate < Codeset::kInputs && input < 0; ++candidate)
            if (fileName(candidate) == name) input = candidate;
        if (input < 0)
            return {std::nullopt, lineNumber,
                    QStringLiteral("\"%1\" is no input of the board").arg(name)};
        if (seen[std::size_t(input)])
            return {std::nullopt, lineNumber, QStringLiteral("input %1 is named twice").arg(name)};
        const std::optional<Role> role = fromToken(word);
        if (!role) return {std::nullopt, lineNumber, QStringLiteral("\"%1\" is no role").arg(word)};
        seen[std::size_t(input)] = true;
        roles[std::size_t(input)] = *role;
    }
    // The file must name every input; a partial file is rejected rather than filled from the
    // defaults.
    for (int input = 0; input < Codeset::kInputs; ++input)
        if (!seen[std::size_t(input)])
            return {std::nullopt, 0, QStringLiteral("input %1 is missing").arg(fileName(input))};
    return {roles, 0, {}};
}

RolesRead readRolesFile(const QString& path) {
    RolesRead result{defaults(), false, {}};
    // Asking for one byte more than the limit is what lets the size check below tell an oversized
    // file from one exactly at the limit.
    const FileRead file = readRegularFile(path, kRolesReadLimit + 1);
    // A missing file is not a problem: the defaults are returned with fromFile false and an empty
    // problem.
    if (file.state == FileRead::State::Missing) return result;
    const QString keep = QStringLiteral(
        " The default roles are used; the file is left as it is until roles are saved in the "
        "roles window.");
    if (file.state == FileRead::State::Unreadable) {
        result.problem =
            QStringLiteral("The roles file %1 could not be read: %2.").arg(path, file.reason) +
            keep;
        return result;
    }
    if (file.bytes.size() > kRolesReadLimit) {
        result.problem =
            QStringLiteral("The roles file %1 is damaged: it is far larger than a roles file.")
                .arg(path) +
            keep;
        return result;
    }
    const Decoded decoded = decode(file.bytes);
    if (!decoded.roles) {
        const QString where =
            decoded.line > 0 ? QStringLiteral(" at line %1").arg(decoded.line) : QString();
        result.problem =
            QStringLiteral("The roles file %1 is damaged%2: %3.").arg(path, where, decoded.reason) +
            keep;
        return result;
    }
    result.roles = *decoded.roles;
    result.fromFile = true;
    return result;
}

QString writeRolesFile(const QString& path, const InputRoles& roles) {
    // An empty reason from writeWholeFile means success, and the function then returns an empty
    // string.
    const QString reason = writeWholeFile(path, encode(roles));
    if (reason.isEmpty()) return {};
    return QStringLiteral("The roles could not be written to %1: %2. The file is as it was.")
        .arg(path, reason);
}

}  // namespace pallix::roles
