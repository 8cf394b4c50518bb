#pragma once

#include <QString>

namespace pallix {

// The text that GetCommandArg returns when its switch is absent.
inline const QString kCommandNotFound = QStringLiteral("COMMAND_NOT_FOUND");

// The token written after the switch "/" + name in `argumentText`, compared without regard to
// case: the text is taken in upper case, the first occurrence of the switch counts, and exactly
// one character after it is skipped, whatever it is (so "/P B" gives "B", but "/PB" skips the B).
// The rest, with the spaces at both ends removed, is the token up to its first space. Empty when
// nothing follows; kCommandNotFound when the switch does not occur at all. The token is in upper
// case.
QString commandArg(const QString& argumentText, const QString& name);

// The codeset that an automatic upload (/A) is to load, as /P names it.
struct CodesetRequest {
    enum class Kind {
        Default,  // no /P, or nothing after it: default.pxz, the codeset uploaded last
        Letter,   // a codeset letter, A to O, in `token`
        Refused,  // anything else in `token` (a path, several letters): never opened
    };
    Kind kind = Kind::Default;
    QString token;
};
CodesetRequest codesetRequest(const QString& argumentText);

// Whether the argument text asks for a silent start: /S together with /P and /A, each anywhere
// in the upper-cased text.
bool silentStart(const QString& argumentText);

}  // namespace pallix
