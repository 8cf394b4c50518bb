#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Log-on entries as desktop entries (freedesktop.org Desktop Entry files): a command line, as it
// is stored in the Run key, becomes the Exec line that the desktop runs at log-on.
namespace pallix::desktopentry {

// Splits a command line into the program and its arguments by the rules Windows programs use:
// blanks (space, tab) separate arguments; the program is either everything up to the first
// blank or a double-quoted text; in an argument, a double quote starts or ends a quoted part,
// 2n backslashes before a double quote stand for n backslashes, 2n+1 for n backslashes and a
// literal double quote, "" inside a quoted part is a literal double quote, and other
// backslashes are literal.
QStringList splitCommandLine(const QString& commandLine);

// A value of type string or localestring with the escapes \\, \n, \t, \r and, for the spaces
// at either end, \s.
QString escapeValue(const QString& text);

// The Exec value that runs `argv` exactly: every argument that holds a reserved character (or
// is empty) is double-quoted with ", `, $ and \ escaped by a backslash; % is written %%; then
// the string escapes apply. Nothing when the command cannot be an Exec line that every desktop
// runs: no program, a program path holding "=" or "%", or a control character other than tab,
// line feed and carriage return.
std::optional<QString> execValue(const QStringList& argv);

// Whether a text holds a control character (C0, DEL or C1).
bool holdsControl(const QString& text);

// The whole entry: a [Desktop Entry] group with Type=Application, Name and Exec, in UTF-8 with
// LF line ends. `exec` is an escaped Exec value.
QByteArray entry(const QString& name, const QString& exec);

// A value name as a file name in the autostart folder, and back: "%" is written "%25" and "/"
// "%2F", then ".desktop" follows; so every name stays a single file inside the folder.
QString fileNameFor(const QString& valueName);
std::optional<QString> valueNameOf(const QString& fileName);

}  // namespace pallix::desktopentry
