#include "ToolCommandLine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "keys/Emulators.h"
#include "keys/RolesFile.h"
#include "legend/Legend.h"
#include "platform/Desktop.h"
#include "platform/ProgramFolder.h"
#include "platform/QtEventPump.h"
#include "state/Codeset.h"
#include "state/DuplicateKeys.h"

namespace pallix::cli {
namespace {

const QString kProgram = QStringLiteral("pallix-uploader");

// Outside text (names, applications, paths) as it goes to a terminal: a control character, which
// could move the cursor or start an escape sequence, is written as a replacement character.
QString printable(QString text) {
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control) c = QChar::ReplacementCharacter;
    return text;
}

// A message as the lines of standard error: its paragraphs and lines joined into one line, except
// a command (a line indented with spaces), which stands apart on an indented line of its own; the
// sentence goes on on the next line.
QStringList messageLines(const QString& text) {
    QStringList lines;
    QString sentence;
    for (const QString& line : text.split(u'\n')) {
        const QString words = line.trimmed();
        if (words.isEmpty()) continue;
        if (!line.front().isSpace()) {
            sentence += (sentence.isEmpty() ? QString() : QStringLiteral(" ")) + words;
            continue;
        }
        if (!sentence.isEmpty()) lines << std::exchange(sentence, QString());
        lines << QStringLiteral("    ") + words;
    }
    if (!sentence.isEmpty()) lines << sentence;
    return lines;
}

// What the program's parts would show in a window, here with none: whatever they say is one line
// on standard error, and a program that they end ends with `exitCode`.
class StreamDesktop : public Desktop {
public:
    explicit StreamDesktop(QTextStream& err, int exitCode = kFailed)
        : err_(err), exitCode_(exitCode) {}
    void beep() override {}
    void message(const QString& text, Icon, const QString&) override {
        QStringList lines = messageLines(text);
        for (QString& line : lines) line = printable(line);
        err_ << kProgram << ": " << lines.join(u'\n') << Qt::endl;
    }
    void setWaitCursor(bool) override {}
    [[noreturn]] void endProgram() override {
        err_.flush();
        std::exit(exitCode_);
    }

private:
    QTextStream& err_;
    int exitCode_;
};

// The help's first lines: each command as it is written, with FILE after those of `writers`.
QString usage(const QList<QCommandLineOption>& commands, const QList<QCommandLineOption>& writers) {
    const auto writes = [&](const QString& name) {
        return std::any_of(writers.begin(), writers.end(), [&](const QCommandLineOption& writer) {
            return writer.names().front() == name;
        });
    };
    QString text;
    for (const QCommandLineOption& command : commands) {
        const QString name = command.names().front();
        text += (text.isEmpty() ? QStringLiteral("Usage: ") : QStringLiteral("       ")) +
                kProgram + QStringLiteral(" --") + name;
        if (!command.valueName().isEmpty()) text += u' ' + command.valueName();
        if (writes(name)) text += QStringLiteral(" FILE");
        text += u'\n';
    }
    return text;
}

class Tool {
public:
    Tool(const QString& programDir, QTextStream& out, QTextStream& err, PortsFactory ports,
         bool errIsTerminal)
        : programDir_(programDir),
          out_(out),
          err_(err),
          ports_(std::move(ports)),
          errIsTerminal_(errIsTerminal),
          desktop_(err),
          store_(scratch_, desktop_) {
        store_.setConfigPath(QDir::toNativeSeparators(programDir + QStringLiteral("/config/")));
    }

    int run(const QStringList& arguments) {
        QCommandLineParser parser;
        parser.setApplicationDescription(
            QStringLiteral("%1: the codesets on the command line, without a window.\n"
                           "LETTER is a codeset letter, A to O, in either case.")
                .arg(kAppTitle));
        const QCommandLineOption legend(
            QStringLiteral("legend"),
            QStringLiteral("Write the legend of codeset LETTER to FILE, a PDF document (.pdf) or "
                           "a PNG picture (.png)."),
            QStringLiteral("LETTER"));
        const QCommandLineOption check(
            QStringLiteral("check"),
            QStringLiteral("List the keys of codeset LETTER that stand on two inputs live at the "
                           "same time (a terminal's two layers never are); exit code 1 when "
                           "there are any, 0 when there are none."),
            QStringLiteral("LETTER"));
        const QCommandLineOption list(
            QStringLiteral("list"),
            QStringLiteral("List the fifteen codesets: letter, name and application, separated "
                           "by tabs."));
        const QCommandLineOption upload(
            QStringLiteral("upload"),
            QStringLiteral("Upload codeset LETTER into the encoder as the upload button does, "
                           "reading the encoder's replies from the keyboard line; exit code 0 "
                           "when the encoder confirmed it, 1 when the upload failed."),
            QStringLiteral("LETTER"));
        const QCommandLineOption exportMame(
            QStringLiteral("export-mame"),
            QStringLiteral("Write codeset LETTER to FILE as a MAME controller file, by the roles "
                           "of the panel's inputs (use it with -ctrlr); exit code 1 when it "
                           "could not be written."),
            QStringLiteral("LETTER"));
        const QCommandLineOption exportRetroArch(
            QStringLiteral("export-retroarch"),
            QStringLiteral(
                "Write codeset LETTER to FILE as RetroArch's binds, by the roles of "
                "the panel's inputs (RetroArch appends it to its configuration); exit code 1 when "
                "it could not be written."),
            QStringLiteral("LETTER"));
        const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")},
                                      QStringLiteral("Show this help."));
        const QCommandLineOption version(QStringLiteral("version"),
                                         QStringLiteral("Show the program's version."));
        const QList<QCommandLineOption> commands{legend,     check,           list, upload,
                                                 exportMame, exportRetroArch, help, version};
        // The commands that write the FILE given after their LETTER.
        const QList<QCommandLineOption> writers{legend, exportMame, exportRetroArch};
        parser.addOptions(commands);
        parser.addPositionalArgument(
            QStringLiteral("FILE"),
            QStringLiteral("With --legend, --export-mame and --export-retroarch: the file to "
                           "write."));
        if (!parser.parse(arguments)) {
            QString problem = parser.errorText().replace(u'\n', u' ').trimmed();
            if (problem.endsWith(u'.')) problem.chop(1);
            return fail(problem + QStringLiteral(" (see --help)."));
        }

        const auto given =
            std::count_if(commands.begin(), commands.end(),
                          [&](const QCommandLineOption& command) { return parser.isSet(command); });
        if (given != 1)
            return fail(
                QStringLiteral("give one of --legend, --check, --list, --upload, --export-mame, "
                               "--export-retroarch, --help and --version (see --help)."));
        const QStringList files = parser.positionalArguments();
        QString writer;
        for (const QCommandLineOption& command : writers)
            if (parser.isSet(command)) writer = QStringLiteral("--") + command.names().front();
        const int wanted = writer.isEmpty() ? 0 : 1;
        if (files.size() != wanted)
            return fail(
                wanted ? QStringLiteral("%1 LETTER takes the FILE to write as well.").arg(writer)
                       : QStringLiteral("unexpected argument \"%1\" (see --help).")
                             .arg(files.value(wanted)));

        if (parser.isSet(help)) {
            // Qt's usage line would show FILE after every command.
            out_ << usage(commands, writers) << '\n' << parser.helpText().section(u'\n', 1);
            return kDone;
        }
        if (parser.isSet(version)) {
            out_ << kProgram << ' ' << kAppTitle.section(u' ', -1) << Qt::endl;
            return kDone;
        }
        if (parser.isSet(list)) return listCodesets();
        if (parser.isSet(upload)) return uploadCodeset(parser.value(upload));
        if (parser.isSet(exportMame))
            return exportCodeset(emulators::Emulator::Mame, parser.value(exportMame),
                                 files.front());
        if (parser.isSet(exportRetroArch))
            return exportCodeset(emulators::Emulator::RetroArch, parser.value(exportRetroArch),
                                 files.front());
        const std::optional<Codeset> codeset =
            read(parser.value(parser.isSet(legend) ? legend : check));
        if (!codeset) return kFailed;
        if (parser.isSet(check)) return checkKeys(*codeset);
        return writeLegend(*codeset, files.front());
    }

private:
    int fail(const QString& problem) {
        err_ << kProgram << ": " << printable(problem) << Qt::endl;
        return kFailed;
    }

    std::optional<Codeset> read(const QString& letter) {
        const QString upper = letter.toUpper();
        if (!CodesetStore::isCodesetLetter(upper)) {
            fail(QStringLiteral("there is no codeset \"%1\": codesets are lettered A to O.")
                     .arg(letter));
            return std::nullopt;
        }
        CodesetRead file = store_.ReadCodeset(upper.front());
        if (!file.codeset) {
            fail(file.problem + u'.');
            return std::nullopt;
        }
        return std::move(file.codeset);
    }

    int listCodesets() {
        int result = kDone;
        for (char16_t letter = u'A'; letter <= u'O'; ++letter) {
            const CodesetRead file = store_.ReadCodeset(QChar(letter));
            if (!file.codeset) {
                result = fail(file.problem + u'.');
                continue;
            }
            out_ << QChar(letter) << '\t' << printable(file.codeset->CodesetName) << '\t'
                 << printable(file.codeset->LaunchTarget) << Qt::endl;
        }
        return result;
    }

    int checkKeys(const Codeset& codeset) {
        const std::vector<SharedKey> shared = DuplicateKeys(codeset);
        for (const SharedKey& key : shared)
            out_ << printable(legend::describeSharedKey(key)) << Qt::endl;
        // The emulators' own keys are told apart, and do not count for the exit code.
        const roles::InputRoles roles = readRoles();
        QStringList taken;
        for (const emulators::Emulator emulator :
             {emulators::Emulator::Mame, emulators::Emulator::RetroArch})
            taken << emulators::collisions(emulator, codeset, roles);
        if (!taken.isEmpty()) {
            out_ << "Keys that the emulators take for their own functions and no role rebinds:"
                 << Qt::endl;
            for (const QString& entry : taken) out_ << "  " << printable(entry) << Qt::endl;
        }
        return shared.empty() ? kDone : kSharedKeys;
    }

    // The panel's roles: the roles file's, or the defaults, with a word on a damaged file.
    roles::InputRoles readRoles() {
        const roles::RolesRead read = roles::readRolesFile(roles::rolesFilePath(programDir_));
        if (!read.problem.isEmpty()) fail(read.problem);
        return read.roles;
    }

    int exportCodeset(emulators::Emulator emulator, const QString& letter, const QString& path) {
        if (!CodesetStore::isCodesetLetter(letter.toUpper())) {
            read(letter);  // says that there is no such codeset
            return kFailed;
        }
        std::optional<Codeset> codeset = read(letter);
        if (!codeset) return kNotWritten;
        codeset->CurrentSet = letter.toUpper();
        const emulators::Written written =
            emulators::writeExport(emulator, *codeset, readRoles(), path);
        for (const QString& line : emulators::report(emulator, written.result)) fail(line);
        if (written.problem.isEmpty()) return kDone;
        fail(written.problem);
        return kNotWritten;
    }

    int uploadCodeset(const QString& letter) {
        const std::optional<Codeset> codeset = read(letter);
        if (!codeset) return kFailed;
        if (!ports_) return fail(QStringLiteral("this program cannot reach the encoder."));
        QtEventPump pump;
        StreamDesktop desktop(err_, kUploadFailed);
        const std::unique_ptr<PortAccess> ports = ports_(pump, desktop);
        return cli::uploadCodeset(*codeset, programDir_, *ports, pump, desktop,
                                  errIsTerminal_ ? &err_ : nullptr);
    }

    int writeLegend(const Codeset& codeset, const QString& path) {
        const std::optional<QString> problem =
            legend::writeLegendFile(codeset, readRoles(), path, legend::pageSizeFor(QLocale()));
        return problem ? fail(*problem + u'.') : kDone;
    }

    QString programDir_;
    QTextStream& out_;
    QTextStream& err_;
    PortsFactory ports_;
    bool errIsTerminal_;
    StreamDesktop desktop_;
    Codeset scratch_;  // the store's current codeset, which the command line never loads
    CodesetStore store_;
};

}  // namespace

bool selectsTool(int argc, char* argv[]) {
    return argc > 1 && argv[1][0] == '-' && argv[1][1] == '-';
}

int run(const QStringList& arguments, const QString& programDir, QTextStream& out, QTextStream& err,
        const PortsFactory& ports, bool errIsTerminal) {
    return Tool(programDir, out, err, ports, errIsTerminal).run(arguments);
}

namespace {

// Qt's own notes (such as a missing runtime folder when no desktop session runs) are not the
// command line's to print: its output is its lines alone. Only Qt's errors are passed on, and an
// error that would end the program by aborting it ends it with exit code 2 instead.
void qtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtCriticalMsg && type != QtFatalMsg) return;
    std::fprintf(stderr, "%s: %s\n", kProgram.toLocal8Bit().constData(),
                 printable(QString(text).replace(u'\n', u' ')).toLocal8Bit().constData());
    if (type == QtFatalMsg) {
        std::fflush(stderr);
        std::_Exit(kFailed);
    }
}

// The first argument whose bytes are no text in the system's encoding (UTF-8, as Qt reads every
// argument and file name), which would name some other file than the one meant: empty when there
// is none.
QString undecodableArgument(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        const QString text = QFile::decodeName(bytes);
        if (QFile::encodeName(text) != bytes) return text;
    }
    return {};
}

// Whether the arguments hold the command `name` ("--legend"), alone or with its value after "=".
bool holdsCommand(int argc, char* argv[], const QByteArray& name) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == name || argument.startsWith(name + '=')) return true;
    }
    return false;
}

bool errIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// Why what went to standard output did not arrive, or empty when it did.
QString outputProblem(QTextStream& out) {
    out.flush();
    if (out.status() != QTextStream::Ok) return out.device()->errorString();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return qt_error_string(errno);
    return {};
}

}  // namespace

int main(int argc, char* argv[], const PortsFactory& ports) {
    qInstallMessageHandler(qtMessage);
    if (const QString name = undecodableArgument(argc, argv); !name.isNull()) {
        std::fprintf(stderr,
                     "%s: \"%s\" is not text in this system's character encoding (UTF-8), so "
                     "it cannot name a file exactly: give a name in UTF-8.\n",
                     kProgram.toLocal8Bit().constData(), printable(name).toUtf8().constData());
        return kFailed;
    }
    // Only drawing a legend needs Qt's graphics, and only the upload, whose window parts are
    // never shown, its widgets: both on the off-screen platform, which every Qt has and which
    // needs no display, whatever platform the environment names.
    std::unique_ptr<QCoreApplication> application;
    const bool uploads = holdsCommand(argc, argv, "--upload");
    if (uploads || holdsCommand(argc, argv, "--legend")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (uploads)
            application = std::make_unique<QApplication>(argc, argv);
        else
            application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    const ProgramLayout layout = runningProgramFolder();
    if (!layout.problem.isEmpty())
        err << kProgram << ": " << printable(QString(layout.problem).replace(u'\n', u' '))
            << Qt::endl;
    int code = run(QCoreApplication::arguments(), layout.folder, out, err, ports, errIsTerminal());
    if (const QString problem = outputProblem(out); !problem.isEmpty()) {
        err << kProgram << ": the output could not be written: " << printable(problem) << '.'
            << Qt::endl;
        code = kFailed;
    }
    err.flush();
    return code;
}

}  // namespace pallix::cli
