#include "ToolCommandLine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "legend/Legend.h"
#include "platform/Desktop.h"
#include "platform/ProgramFolder.h"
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

// The codeset store's desktop here: no window, so whatever it would say is one line on standard
// error.
class StreamDesktop : public Desktop {
public:
    explicit StreamDesktop(QTextStream& err) : err_(err) {}
    void beep() override {}
    void message(const QString& text, Icon, const QString&) override {
        err_ << kProgram << ": " << printable(QString(text).replace(u'\n', u' ')) << Qt::endl;
    }
    void setWaitCursor(bool) override {}
    [[noreturn]] void endProgram() override {
        err_.flush();
        std::exit(kFailed);
    }

private:
    QTextStream& err_;
};

class Tool {
public:
    Tool(const QString& programDir, QTextStream& out, QTextStream& err)
        : out_(out), err_(err), desktop_(err), store_(scratch_, desktop_) {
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
            QStringLiteral("List the keys of codeset LETTER that stand on more than one input; "
                           "exit code 1 when there are any, 0 when there are none."),
            QStringLiteral("LETTER"));
        const QCommandLineOption list(
            QStringLiteral("list"),
            QStringLiteral("List the fifteen codesets: letter, name and application, separated "
                           "by tabs."));
        const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")},
                                      QStringLiteral("Show this help."));
        const QCommandLineOption version(QStringLiteral("version"),
                                         QStringLiteral("Show the program's version."));
        parser.addOptions({legend, check, list, help, version});
        parser.addPositionalArgument(QStringLiteral("FILE"),
                                     QStringLiteral("With --legend: the file to write."));
        if (!parser.parse(arguments)) {
            QString problem = parser.errorText().replace(u'\n', u' ').trimmed();
            if (problem.endsWith(u'.')) problem.chop(1);
            return fail(problem + QStringLiteral(" (see --help)."));
        }

        const int commands = int(parser.isSet(legend)) + int(parser.isSet(check)) +
                             int(parser.isSet(list)) + int(parser.isSet(help)) +
                             int(parser.isSet(version));
        if (commands != 1)
            return fail(
                QStringLiteral("give one of --legend, --check, --list, --help and "
                               "--version (see --help)."));
        const QStringList files = parser.positionalArguments();
        const int wanted = parser.isSet(legend) ? 1 : 0;
        if (files.size() != wanted)
            return fail(wanted ? QStringLiteral("--legend LETTER takes the FILE to write as well.")
                               : QStringLiteral("unexpected argument \"%1\" (see --help).")
                                     .arg(files.value(wanted)));

        if (parser.isSet(help)) {
            out_ << parser.helpText();
            return kDone;
        }
        if (parser.isSet(version)) {
            out_ << kProgram << ' ' << kAppTitle.section(u' ', -1) << Qt::endl;
            return kDone;
        }
        if (parser.isSet(list)) return listCodesets();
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
        return shared.empty() ? kDone : kSharedKeys;
    }

    int writeLegend(const Codeset& codeset, const QString& path) {
        const std::optional<QString> problem =
            legend::writeLegendFile(codeset, path, legend::pageSizeFor(QLocale()));
        return problem ? fail(*problem + u'.') : kDone;
    }

    QTextStream& out_;
    QTextStream& err_;
    StreamDesktop desktop_;
    Codeset scratch_;  // the store's current codeset, which the command line never loads
    CodesetStore store_;
};

}  // namespace

bool selectsTool(int argc, char* argv[]) {
    return argc > 1 && argv[1][0] == '-' && argv[1][1] == '-';
}

int run(const QStringList& arguments, const QString& programDir, QTextStream& out,
        QTextStream& err) {
    return Tool(programDir, out, err).run(arguments);
}

namespace {

// Qt's own notes (such as a missing runtime folder when no desktop session runs) are not the
// command line's to print: its output is its lines alone. Only Qt's errors are passed on.
void qtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtCriticalMsg && type != QtFatalMsg) return;
    std::fprintf(stderr, "pallix-uploader: %s\n", printable(text).toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char* argv[]) {
    qInstallMessageHandler(qtMessage);
    // No display is needed: the legend is drawn off screen unless a platform is chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const ProgramLayout layout = runningProgramFolder();
    if (!layout.problem.isEmpty())
        err << printable(QString(layout.problem).replace(u'\n', u' ')) << Qt::endl;
    const int code = run(QCoreApplication::arguments(), layout.folder, out, err);
    out.flush();
    err.flush();
    return code;
}

}  // namespace pallix::cli
