/*
 * Parses the Exec key of an entry's [Desktop Entry] group into program and arguments, following
 * the Desktop Entry rules. It first undoes the string-level escapes, then splits on spaces, with
 * double quotes grouping text. Reserved characters are refused outside quotes, as are an unescaped
 * backslash, backtick or `$` inside them. Only the `%%` field code is accepted. On any refusal the
 * caller gets nothing, and `problem` holds the reason.
 */
#include "ExecLine.h"

namespace pallix::test {
namespace {

// Characters that an unquoted argument must not contain.
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

bool fail(QString* problem, const QString& why) {
    if (problem) *problem = why;
    return false;
}

// The Exec value of the [Desktop Entry] group, still escaped.
std::optional<QString> rawExec(const QString& entry, QString* problem) {
    // The group is the last header line seen, so Exec keys in other groups are skipped and the
    // first one in [Desktop Entry] wins. The key is trimmed, and leading spaces of the value are
    // dropped.
    const QStringList lines = entry.split(u'\n');
    QString group;
    for (const QString& line : lines) {
        if (line.startsWith(u'[')) {
            group = line;
            continue;
        }
        if (group != QStringLiteral("[Desktop Entry]")) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || line.left(equals).trimmed() != QStringLiteral("Exec")) continue;
        QString value = line.mid(equals + 1);
        while (value.startsWith(u' ')) value.remove(0, 1);
        return value;
    }
    fail(problem, QStringLiteral("no Exec line"));
    return {};
}

// A trailing lone backslash is kept. An unknown escape keeps both its backslash and its character,
// so the quoting stage still sees `\"`, `\$` and `` \` ``. For example `\\\\` becomes `\\`, which
// inside quotes then yields one backslash.
QString unescapeString(const QString& value) {
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == u's')
            text += u' ';
        else if (next == u'n')
            text += u'\n';
        else if (next == u't')
            text += u'\t';
        else if (next == u'r')
            text += u'\r';
        else if (next == u'\\')
            text += u'\\';
        else
            text += QString{u'\\', next};
    }
    return text;
}

// `%%` becomes `%`. Any other `%`, including one at the very end, refuses the argument, so entries
// holding field codes such as `%f` fail.
bool expandFieldCodes(QString& argument, QString* problem) {
    QString expanded;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        if (argument[i] != u'%') {
            expanded += argument[i];
            continue;
        }
        if (i + 1 < argument.size() && argument[i + 1] == u'%') {
            expanded += u'%';
            ++i;
            continue;
        }
        return fail(problem, QStringLiteral("field code in ") + argument);
    }
    argument = expanded;
    return true;
}

}  // namespace

std::optional<QStringList> execArgumentsOf(const QString& entry, QString* problem) {
    const std::optional<QString> raw = rawExec(entry, problem);
    if (!raw) return {};
    const QString line = unescapeString(*raw);
    const auto refuse = [problem](const QString& why) -> std::optional<QStringList> {
        fail(problem, why);
        return std::nullopt;
    };
    QStringList arguments;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] == u' ') {
            ++i;
            continue;
        }
        QString argument;
        if (line[i] == u'"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const QChar c = line[i++];
                if (c == u'"') {
                    closed = true;
                    break;
                }
                // Inside quotes a backslash escapes only `"`, backtick, `$` and `\`; those yield
                // the character itself.
                if (c == u'\\' && i < line.size() && QStringLiteral("\"`$\\").contains(line[i])) {
                    argument += line[i++];
                    continue;
                }
                if (c == u'\\' || c == u'`' || c == u'$')
                    return refuse(QStringLiteral("unescaped ") + c);
                argument += c;
            }
            if (!closed) return refuse(QStringLiteral("unclosed quote"));
            // A closing quote must be followed by a space or the end of the line, so `"a"b` is
            // refused instead of being joined into one argument.
            if (i < line.size() && line[i] != u' ')
                return refuse(QStringLiteral("text after a quote"));
        } else {
            // Unquoted text runs up to the next space.
            while (i < line.size() && line[i] != u' ') {
                if (kReserved.contains(line[i]))
                    return refuse(QStringLiteral("unquoted reserved ") + line[i]);
                argument += line[i++];
            }
        }
        if (!expandFieldCodes(argument, problem)) return {};
        arguments << argument;
    }
    // The program name may not contain `=`, and at least one argument is needed.
    if (arguments.isEmpty()) return refuse(QStringLiteral("empty Exec"));
    if (arguments.front().contains(u'=')) return refuse(QStringLiteral("program holds ="));
    return arguments;
}

}  // namespace pallix::test
