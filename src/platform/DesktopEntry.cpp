/*
 * Turns a Windows-style command line, as held in the Run key, into a freedesktop autostart entry,
 * and maps value names to entry file names. The data path is splitCommandLine to get argv, then
 * execValue, which re-quotes each argument by the Exec rules and applies escapeValue itself, then
 * entry, which escapes only the Name and takes the Exec text as given. fileNameFor and valueNameOf
 * encode the two characters that could break a single file name and decode them in the order that
 * keeps the round trip exact.
 */
#include "DesktopEntry.h"

#include <algorithm>

namespace pallix::desktopentry {
namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Characters that make the Desktop Entry rules require quoting of an argument. A carriage return
// is quoted too, so that no reader takes it for a separator.
bool isReserved(QChar c) {
    // Besides the blank characters, line feed and carriage return are in the set, so any argument
    // that holds one is double-quoted.
    static const QString kReserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
    return kReserved.contains(c);
}

// Characters escaped by a backslash inside a quoted argument.
bool escapedInQuotes(QChar c) {
    return c == u'"' || c == u'`' || c == u'$' || c == u'\\';
}

const QString kSuffix = QStringLiteral(".desktop");

}  // namespace

QStringList splitCommandLine(const QString& commandLine) {
    QStringList argv;
    const qsizetype n = commandLine.size();
    qsizetype i = 0;
    while (i < n && isBlank(commandLine[i])) ++i;
    // A text of blanks only yields an empty list, with no program.
    if (i == n) return argv;

    // The program: quotes group, with no escapes.
    QString program;
    bool quoted = false;
    for (; i < n; ++i) {
        const QChar c = commandLine[i];
        // In the program, quotes only group and backslashes stay literal, e.g. "C:\Program
        // Files\x.exe" -a gives the program C:\Program Files\x.exe.
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && isBlank(c)) break;
        program += c;
    }
    argv << program;

    for (;;) {
        while (i < n && isBlank(commandLine[i])) ++i;
        if (i == n) break;
        QString argument;
        quoted = false;
        while (i < n) {
            // The whole run of backslashes is counted first, because its meaning depends on
            // whether a double quote follows.
            qsizetype backslashes = 0;
            while (i < n && commandLine[i] == u'\\') {
                ++backslashes;
                ++i;
            }
            if (i < n && commandLine[i] == u'"') {
                // e.g. three backslashes before a quote give one backslash and a literal quote;
                // four give two backslashes and toggle quoting.
                argument += QString(backslashes / 2, u'\\');
                if (backslashes % 2 == 1) {
                    argument += u'"';
                    ++i;
                } else if (quoted && i + 1 < n && commandLine[i + 1] == u'"') {
                    argument += u'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            argument += QString(backslashes, u'\\');
            // The argument ends at a blank outside quotes or at the end of the text, e.g. `a ""`
            // yields a second argument that is empty.
            if (i == n || (!quoted && isBlank(commandLine[i]))) break;
            argument += commandLine[i];
            ++i;
        }
        argv << argument;
    }
    return argv;
}

QString escapeValue(const QString& text) {
    // Spaces at either end are written \s, so that no reader trims them.
    qsizetype first = 0;
    while (first < text.size() && text[first] == u' ') ++first;
    qsizetype last = text.size();
    while (last > first && text[last - 1] == u' ') --last;
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else if (c == u' ' && (i < first || i >= last))
            escaped += QStringLiteral("\\s");
        else
            escaped += c;
    }
    return escaped;
}

bool holdsControl(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) return true;
    }
    return false;
}

std::optional<QString> execValue(const QStringList& argv) {
    // The rules forbid "=" in the program's path. A "%" there would have to be written "%%",
    // and GLib-based desktops look for the program under its written path before they expand
    // that, so they would never start it.
    if (argv.isEmpty() || argv.front().isEmpty() || argv.front().contains(u'=') ||
        argv.front().contains(u'%'))
        return {};
    QStringList parts;
    for (const QString& argument : argv) {
        for (const QChar c : argument) {
            const bool allowedControl = c == u'\t' || c == u'\n' || c == u'\r';
            // Tab, line feed and carriage return pass here because escapeValue later writes them
            // as \t, \n and \r.
            if (!allowedControl && holdsControl(QString(c))) return {};
        }
        QString part;
        const bool quote =
            argument.isEmpty() || std::any_of(argument.begin(), argument.end(), isReserved);
        if (quote) {
            part += u'"';
            for (const QChar c : argument) {
                if (escapedInQuotes(c)) part += u'\\';
                part += c;
            }
            part += u'"';
        } else {
            part = argument;
        }
        // % is doubled after quoting, so it applies inside quotes too, e.g. 50% becomes 50%%.
        part.replace(u'%', QStringLiteral("%%"));
        parts << part;
    }
    // The string escapes apply on top of the quoting: an argument a\b becomes "a\\b", then
    // "a\\\\b" in the file.
    return escapeValue(parts.join(u' '));
}

QByteArray entry(const QString& name, const QString& exec) {
    // The multi-argument arg() substitutes both values in one pass, so a %2 inside the name is not
    // replaced by exec.
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
        .arg(escapeValue(name), exec)
        .toUtf8();
}

QString fileNameFor(const QString& valueName) {
    QString name = valueName;
    // % is encoded first so that the %2F written next is not encoded again, e.g. "a/b%" becomes
    // "a%2Fb%25.desktop".
    name.replace(u'%', QStringLiteral("%25"));
    name.replace(u'/', QStringLiteral("%2F"));
    return name + kSuffix;
}

std::optional<QString> valueNameOf(const QString& fileName) {
    // A bare ".desktop" holds no name and is refused.
    if (!fileName.endsWith(kSuffix) || fileName.size() == kSuffix.size()) return {};
    QString name = fileName.chopped(kSuffix.size());
    // %2F is decoded before %25: a name "%2F" is stored as "%252F", which holds no %2F, and then
    // decodes back to "%2F".
    name.replace(QStringLiteral("%2F"), QStringLiteral("/"), Qt::CaseInsensitive);
    name.replace(QStringLiteral("%25"), QStringLiteral("%"));
    return name;
}

}  // namespace pallix::desktopentry
