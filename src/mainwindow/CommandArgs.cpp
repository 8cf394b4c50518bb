#include "CommandArgs.h"

#include <QStringView>

#include "state/Codeset.h"

namespace pallix {
namespace {

// The text without the spaces at either end (only spaces: other blanks are part of the token).
QStringView trimSpaces(QStringView text) {
    while (!text.isEmpty() && text.front() == u' ') text = text.mid(1);
    while (!text.isEmpty() && text.back() == u' ') text.chop(1);
    return text;
}

}  // namespace

QString commandArg(const QString& argumentText, const QString& name) {
    const QString cmd = argumentText.toUpper();
    const QString key = u'/' + name.toUpper();
    const qsizetype pos = cmd.indexOf(key);
    if (pos < 0) return kCommandNotFound;
    // Exactly one character after the switch is skipped, whatever it is.
    const qsizetype start = pos + key.size() + 1;
    const QStringView rest =
        start < cmd.size() ? trimSpaces(QStringView(cmd).mid(start)) : QStringView();
    const qsizetype space = rest.indexOf(u' ');
    return (space < 0 ? rest : rest.left(space)).toString();
}

CodesetRequest codesetRequest(const QString& argumentText) {
    const QString token = commandArg(argumentText, QStringLiteral("p"));
    if (token.isEmpty() || token == kCommandNotFound) return {CodesetRequest::Kind::Default, {}};
    if (!CodesetStore::isCodesetLetter(token)) return {CodesetRequest::Kind::Refused, token};
    return {CodesetRequest::Kind::Letter, token};
}

bool silentStart(const QString& argumentText) {
    const QString cmd = argumentText.toUpper();
    return cmd.contains(u"/S") && cmd.contains(u"/P") && cmd.contains(u"/A");
}

}  // namespace pallix
