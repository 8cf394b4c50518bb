#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace pallix::test {

// The program and arguments of the Exec line of a desktop entry's text (its [Desktop Entry]
// group), read as the Desktop Entry rules say: the string escapes (\s \n \t \r \\) undone first,
// then the quoting (arguments separated by spaces; a quoted argument runs to the next unescaped
// double quote, inside it \" \` \$ \\ stand for the character; an unquoted argument may hold no
// reserved character), then the field code %% is a percent sign (any other field code is
// refused). Nothing, with `problem` set, when there is no Exec line or the line breaks a rule.
std::optional<QStringList> execArgumentsOf(const QString& entry, QString* problem = nullptr);

}  // namespace pallix::test
