// Fuzz entry of the command line: the token after a switch (GetCommandArg) and the codeset that
// /A /P asks for. Besides memory and undefined-behaviour errors, it checks that a token is one
// word, that only a codeset letter A to O may name a codeset file, and that anything else after
// /P is refused as it was written.
#include <cstdint>

#include "Check.h"
#include "mainwindow/CommandArgs.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pallix;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const char* name : {"p", "A", "s", "L", "b", "pp"}) {
        const QString token = commandArg(text, QString::fromLatin1(name));
        check(!token.contains(u' '), "a token is one word");
        const bool present = text.toUpper().contains(u'/' + QString::fromLatin1(name).toUpper());
        if (!present) check(token == kCommandNotFound, "an absent switch is not found");
    }
    const CodesetRequest request = codesetRequest(text);
    switch (request.kind) {
        case CodesetRequest::Kind::Default:
            check(request.token.isEmpty(), "the default codeset carries no token");
            break;
        case CodesetRequest::Kind::Letter:
            check(request.token.size() == 1 && request.token[0] >= u'A' && request.token[0] <= u'O',
                  "only a letter A to O names a codeset file");
            break;
        case CodesetRequest::Kind::Refused:
            check(
                !request.token.isEmpty() && request.token == commandArg(text, QStringLiteral("p")),
                "a refused token is the one written");
            break;
    }
    return 0;
}
