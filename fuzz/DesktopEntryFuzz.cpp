// Fuzz entry of log-on registration: a program folder (any text) and a choice of switches make
// the start command, the start command the desktop entry's Exec line, and the Exec line is read
// back as the desktop reads it. The promise: what the desktop would start is exactly this
// program's path with exactly the chosen switches, or no entry is written at all.
#include <cstdint>
#include <cstdio>

#include "Check.h"
#include "ExecLine.h"
#include "platform/DesktopEntry.h"
#include "startup/modAddtoStartUp.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pallix;
    if (size < 1) return 0;
    // The first byte chooses the switches, the rest is the folder's path in UTF-8.
    const std::uint8_t choice = data[0];
    const QString folder = u'/' + QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                                    static_cast<qsizetype>(size - 1));
    const ProgramFile program{folder, QStringLiteral("pallix-uploader")};
    QStringList switches;
    if (choice & 1) switches << QStringLiteral("/P") << QString(QChar(u'A' + (choice >> 4)));
    switches << QStringLiteral("/A") << QStringLiteral("/L");
    if (choice & 2) switches << QStringLiteral("/S");

    if (!commandCanHold(program)) return 0;  // refused, and the user told
    const QString command =
        commandPath(program, QStringLiteral(".exe")) + u' ' + switches.join(u' ');
    const std::optional<QString> exec =
        desktopentry::execValue(desktopentry::splitCommandLine(command));
    if (!exec) return 0;  // refused, and the user told

    const QByteArray entry = desktopentry::entry(QStringLiteral("Pallix Uploader 3.0"), *exec);
    QString problem;
    const std::optional<QStringList> argv =
        test::execArgumentsOf(QString::fromUtf8(entry), &problem);
    if (!argv) std::fprintf(stderr, "%s\n", qPrintable(problem));
    check(argv.has_value(), "the desktop can read the Exec line");
    const QString path =
        folder.endsWith(u'/') ? folder + program.baseName : folder + u'/' + program.baseName;
    check(argv->value(0) == path, "the desktop starts exactly this program");
    check(argv->mid(1) == switches, "with exactly the chosen switches");
    return 0;
}
