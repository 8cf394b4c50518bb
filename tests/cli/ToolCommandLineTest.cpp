#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <vector>

#include "AppFixture.h"
#include "QtPrinters.h"
#include "cli/ToolCommandLine.h"
#include "keys/RolesFile.h"
#include "simulator/SimulatedEncoder.h"
#include "state/CodesetFile.h"

namespace pallix::test {
namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The command line run in the test's process over a program folder with the shipped codesets,
// where D holds two shared keys and both layers of terminal 1 on one key, F is missing and G is
// damaged.
class ToolCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Codeset d;
        d.CodesetName = QStringLiteral("DUPLICATES");
        d.LaunchTarget = QStringLiteral("/games/dup.sh");
        for (std::size_t i = 0; i < Codeset::kInputs; ++i) {
            d.KeyPos[i] = static_cast<short>(130 + i);
            d.KeyLabel[i] = QStringLiteral("k%1").arg(i);
        }
        // L Shift on both layers of terminal 1 is no duplicate; L Alt on joystick 1 down and on
        // X's shifted layer is, and so is Up on both joysticks.
        for (const auto& [input, key, label] :
             {std::tuple{30, 44, "LSh"}, std::tuple{62, 44, "LSh"}, std::tuple{2, 60, "LAlt"},
              std::tuple{65, 60, "LAlt"}, std::tuple{0, 83, "Up"}, std::tuple{7, 83, "Up"}}) {
            d.KeyPos[std::size_t(input)] = static_cast<short>(key);
            d.KeyLabel[std::size_t(input)] = QString::fromLatin1(label);
        }
        write(QStringLiteral("D.pxz"), *codesetfile::serialize(d).bytes);
        Codeset e = d;
        e.CodesetName = QStringLiteral("NO DUPLICATES");
        e.KeyPos[65] = 0;  // inputs without a key are never duplicates
        e.KeyPos[7] = 0;
        write(QStringLiteral("E.pxz"), *codesetfile::serialize(e).bytes);
        write(QStringLiteral("G.pxz"), QByteArray("\"CUT\"\r\n\"None\"\r\n1,\"~\"\r\n"));
        ASSERT_TRUE(QFile::remove(folder.configPath() + QStringLiteral("F.pxz")));
        ASSERT_TRUE(QDir().mkpath(out(QStringLiteral("folder.pdf"))));
    }

    void write(const QString& name, const QByteArray& bytes) {
        QFile file(folder.configPath() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QString out(const QString& name) const { return folder.path() + QStringLiteral("/") + name; }

    struct Result {
        int code;
        QString out, err;
    };
    Result run(QStringList arguments, const cli::PortsFactory& ports = {},
               bool errIsTerminal = false) const {
        arguments.prepend(QStringLiteral("pallix-uploader"));
        QString output, errors;
        QTextStream outStream(&output), errStream(&errors);
        const int code =
            cli::run(arguments, folder.path(), outStream, errStream, ports, errIsTerminal);
        outStream.flush();
        errStream.flush();
        return {code, output, errors};
    }

    ProgramFolder folder;
};

TEST_F(ToolCommandLineTest, ExitCodesAndOutputs) {
    const QString pdf = out(QStringLiteral("legend.pdf"));
    const QString png = out(QStringLiteral("legend.png"));
    const struct {
        QStringList arguments;
        int code;
        QString output;   // exactly, on standard output
        QString problem;  // a part of the one line on standard error; empty: no line
        QString written;  // a file that must now exist, or nothing
    } cases[] = {
        {{"--check", "E"}, 0, "", "", ""},
        {{"--check", "d"}, 1, "LAlt (L Alt): D1, X (shifted)\nUp (key 83): U1, U2\n", "", ""},
        {{"--check", "P"}, 2, "", "there is no codeset \"P\": codesets are lettered A to O", ""},
        {{"--check", "AB"}, 2, "", "there is no codeset \"AB\"", ""},
        {{"--check", "F"}, 2, "", "F.pxz does not exist", ""},
        {{"--check", "g"}, 2, "", "G.pxz is damaged at line 4", ""},
        {{"--legend", "d", pdf}, 0, "", "", pdf},
        {{"--legend=D", png}, 0, "", "", png},
        {{"--legend", "D", out("missing/legend.pdf")}, 2, "", "could not be written to", ""},
        {{"--legend", "D", out("folder.pdf")}, 2, "", "could not be written to", ""},
        {{"--legend", "D", out("legend.txt")}, 2, "", "ends neither in .pdf nor in .png", ""},
        {{"--legend", "o", out("none.pdf")}, 0, "", "", out("none.pdf")},
        {{"--legend", "Z", out("z.pdf")}, 2, "", "there is no codeset \"Z\"", ""},
        {{"--legend", "F", out("f.pdf")}, 2, "", "F.pxz does not exist", ""},
        {{"--legend", "D"}, 2, "", "takes the FILE to write", ""},
        {{"--check", "E", "--list"}, 2, "", "give one of", ""},
        {{"--check", "E", "extra"}, 2, "", "unexpected argument \"extra\"", ""},
        {{"--erase"}, 2, "", "Unknown option 'erase' (see --help).", ""},
        {{"--upload"}, 2, "", "Missing value after '--upload'", ""},
        {{"--upload", "F"}, 2, "", "F.pxz does not exist", ""},
        {{"--upload", "A", "B"}, 2, "", "unexpected argument \"B\"", ""},
        {{"--legend"}, 2, "", "Missing value after '--legend'", ""},
        {{"--version"}, 0, "pallix-uploader 3.0\n", "", ""},
    };
    for (const auto& c : cases) {
        const QString what = c.arguments.join(u' ');
        const Result result = run(c.arguments);
        EXPECT_EQ(result.code, c.code) << what;
        EXPECT_EQ(result.out, c.output) << what;
        if (c.problem.isEmpty()) {
            EXPECT_EQ(result.err, QString()) << what;
        } else {
            EXPECT_TRUE(result.err.startsWith(QStringLiteral("pallix-uploader: "))) << result.err;
            EXPECT_TRUE(result.err.contains(c.problem)) << what << result.err;
            EXPECT_EQ(result.err.count(u'\n'), 1) << what << result.err;
            EXPECT_TRUE(result.err.endsWith(u'\n')) << what;
        }
        if (!c.written.isEmpty()) {
            EXPECT_GT(QFileInfo(c.written).size(), 1000) << what;
        }
    }
    // Nothing was written where a legend was refused; the folder in the way is still a folder.
    const QStringList left = QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    EXPECT_EQ(left, QStringList({"config", "folder.pdf", "legend.pdf", "legend.png", "none.pdf"}));
    EXPECT_TRUE(QFileInfo(out(QStringLiteral("folder.pdf"))).isDir());
    EXPECT_TRUE(QDir(out(QStringLiteral("folder.pdf"))).isEmpty());
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.read(5), QByteArray("%PDF-"));
}

// The exports: 0 written, 1 not written, 2 a wrong command line; what the file leaves out and
// the keys the emulator keeps for itself on standard error, one line each.
TEST_F(ToolCommandLineTest, ExportsForTheEmulators) {
    const QString mame = out(QStringLiteral("pallix.cfg"));
    const QString retroarch = out(QStringLiteral("binds.cfg"));
    const struct {
        QStringList arguments;
        int code;
        QString problem;  // a part of standard error; empty: nothing there
    } cases[] = {
        {{"--export-mame", "a", mame}, 0, "a key that MAME keeps for itself: P from O (normal)"},
        {{"--export-retroarch=B", retroarch},
         0,
         "a key that RetroArch keeps for itself: Space from 1 (normal): RetroArch's "
         "Fast-Forward."},
        {{"--export-mame", "F", out("f.cfg")}, 1, "F.pxz does not exist"},
        {{"--export-retroarch", "G", out("g.cfg")}, 1, "G.pxz is damaged at line 4"},
        {{"--export-mame", "B", out("folder.pdf")}, 1, "could not be written to"},
        {{"--export-mame", "B", out("missing/pallix.cfg")}, 1, "could not be written to"},
        {{"--export-mame", "P", out("p.cfg")}, 2, "there is no codeset \"P\""},
        {{"--export-retroarch", "B"}, 2, "--export-retroarch LETTER takes the FILE to write"},
        {{"--export-mame", "B", "--export-retroarch", "C", mame}, 2, "give one of"},
        // Codeset O has no keys: every role's input is left out, the file is written.
        {{"--export-retroarch", "O", out("o.cfg")},
         0,
         "U1 (Player 1 Up) sends key 0, which RetroArch cannot bind: left out."},
    };
    for (const auto& c : cases) {
        const QString what = c.arguments.join(u' ');
        const Result result = run(c.arguments);
        EXPECT_EQ(result.code, c.code) << what << result.err;
        EXPECT_EQ(result.out, QString()) << what;
        EXPECT_TRUE(result.err.contains(c.problem)) << what << result.err;
        for (const QString& line : result.err.split(u'\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.startsWith(QStringLiteral("pallix-uploader: "))) << line;
    }
    const QString exported = QString::fromUtf8(contents(mame));
    EXPECT_TRUE(
        exported.startsWith(QStringLiteral("<?xml version=\"1.0\"?>\n<!--\n"
                                           "Pallix Uploader: codeset A \"ARCADE EMULATOR\"")))
        << exported;
    EXPECT_TRUE(exported.contains(
        QStringLiteral("<port type=\"UI_CANCEL\">\n"
                       "                <newseq type=\"standard\">KEYCODE_ESC<")));
    EXPECT_TRUE(QString::fromUtf8(contents(retroarch))
                    .contains(QStringLiteral("\ninput_player1_select = \"escape\"\n")));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("f.cfg"))));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("p.cfg"))));
    EXPECT_TRUE(QFileInfo(out(QStringLiteral("folder.pdf"))).isDir());
}

// The roles file beside Pxul3.ini decides the roles; a damaged one is said once, the defaults
// are used and the file is left as it is. --check lists the emulators' keys under a heading of
// their own, and its exit code stays that of the shared keys.
TEST_F(ToolCommandLineTest, RolesFileAndTheCheckOfTheEmulatorsKeys) {
    const QString rolesPath = roles::rolesFilePath(folder.path());
    roles::InputRoles mine = roles::defaults();
    mine[0] = roles::commandRole(roles::Command::SaveState);  // U1 sends Up in codeset A
    ASSERT_EQ(roles::writeRolesFile(rolesPath, mine), QString());
    const QString file = out(QStringLiteral("binds.cfg"));
    Result result = run({QStringLiteral("--export-retroarch"), QStringLiteral("A"), file});
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(QString::fromUtf8(contents(file))
                    .contains(QStringLiteral("\ninput_save_state = \"up\"\n")));

    const QByteArray damaged = "; roles\r\nU1=SIDEWAYS\r\n";
    write(QStringLiteral("../Pxul3Roles.ini"), damaged);
    result = run({QStringLiteral("--export-retroarch"), QStringLiteral("A"), file});
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(
        result.err.startsWith(QStringLiteral("pallix-uploader: The roles file ") + rolesPath +
                              QStringLiteral(" is damaged at line 2: \"SIDEWAYS\" is no role.")))
        << result.err;
    EXPECT_EQ(result.err.count(QStringLiteral("roles file")), 1);
    EXPECT_TRUE(QString::fromUtf8(contents(file))
                    .contains(QStringLiteral("\ninput_player1_up = \"up\"\n")));
    EXPECT_EQ(contents(rolesPath), damaged);

    ASSERT_TRUE(QFile::remove(rolesPath));
    // Shipped B: P on two inputs at once (exit code 1), and keys the emulators keep.
    result = run({QStringLiteral("--check"), QStringLiteral("B")});
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(result.out.startsWith(QStringLiteral(
        "P (key 26): K (shifted), W (shifted)\n"
        "Keys that the emulators take for their own functions and no role rebinds:\n"
        "  P from W (normal), K (shifted), W (shifted) with L Shift from 3 (normal), 3 (shifted): "
        "MAME's Pause - Single Step\n")))
        << result.out;
    EXPECT_TRUE(result.out.contains(
        QStringLiteral("\n  Space from 1 (normal): RetroArch's Fast-Forward\n")));
    // E here has no shared key but L Alt, which alone is none of the emulators' keys: exit 0, no
    // heading.
    result = run({QStringLiteral("--check"), QStringLiteral("E")});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, QString());
}

TEST_F(ToolCommandLineTest, ListShowsTheFifteenCodesets) {
    const Result result = run({QStringLiteral("--list")});
    // F is missing and G damaged: each said in a line of its own, the others listed.
    EXPECT_EQ(result.code, 2);
    const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 13) << result.out;
    EXPECT_EQ(lines[0], QStringLiteral("A\tARCADE EMULATOR\tNone"));
    EXPECT_EQ(lines[3], QStringLiteral("D\tDUPLICATES\t/games/dup.sh"));
    EXPECT_EQ(lines[5], QStringLiteral("H\tEMPTY SET H\tNone"));
    EXPECT_EQ(result.err.count(u'\n'), 2) << result.err;
    EXPECT_TRUE(result.err.contains(QStringLiteral("F.pxz does not exist"))) << result.err;

    for (const QString& name : {QStringLiteral("F.pxz"), QStringLiteral("G.pxz")}) {
        QFile::remove(folder.configPath() + name);
        ASSERT_TRUE(QFile::copy(QStringLiteral(PALLIX_SHIPPED_CONFIG "/") + name,
                                folder.configPath() + name));
    }
    const Result all = run({QStringLiteral("--list")});
    EXPECT_EQ(all.code, 0);
    EXPECT_EQ(all.out.count(u'\n'), 15) << all.out;
    EXPECT_EQ(all.err, QString());
}

TEST_F(ToolCommandLineTest, ControlCharactersFromAFileNeverReachTheTerminal) {
    Codeset hostile;
    hostile.CodesetName = QStringLiteral("RED\x1b[31m");
    hostile.LaunchTarget = QStringLiteral("/games/\x1b]0;title\x07run.sh");
    write(QStringLiteral("D.pxz"), *codesetfile::serialize(hostile).bytes);
    const Result result = run({QStringLiteral("--list")});
    EXPECT_FALSE(result.out.contains(u'\x1b')) << result.out;
    EXPECT_FALSE(result.out.contains(u'\x07')) << result.out;
    EXPECT_TRUE(result.out.contains(
        QStringLiteral("D\tRED\uFFFD[31m\t/games/\uFFFD]0;title\uFFFDrun.sh\n")))
        << result.out;
}

// A keyboard that nobody types on: the simulated encoder's replies go through the line here.
class NoKeys : public sim::KeySink {
public:
    void key(int, bool) override {}
};

// On a terminal --upload shows its state on one line of standard error, rewritten in place, and
// ends that line before anything else is said; elsewhere it shows nothing of it. Either way a
// confirmed upload ends with a line that names the codeset the encoder now holds.
TEST_F(ToolCommandLineTest, UploadShowsItsProgressOnOneLineOfATerminal) {
    const auto encoder = [](bool answers) -> cli::PortsFactory {
        return [answers](EventPump& pump, Desktop&) {
            sim::Options options;
            options.keyDelay = Micros(0);
            options.repliesOnLine = true;
            options.faults.noDevice = !answers;
            return std::make_unique<sim::SimulatedEncoder>(pump, std::make_unique<NoKeys>(),
                                                           options);
        };
    };
    const QString uploaded =
        QStringLiteral("pallix-uploader: Codeset B (PC GAMES) uploaded: the encoder now holds it.");
    const struct {
        const char* name;
        bool answers;
        bool terminal;
        int code;
        QStringList shown;  // the line's states, in order (each shown one or more times)
        QString said;       // what follows the line
    } cases[] = {
        {"confirmed",
         true,
         true,
         0,
         {"Codeset B: Connection Attempt # 1", "Codeset B: Pallix Ready",
          "Codeset B: Uploading Codes, byte 1 of 73", "Codeset B: Uploading Codes, byte 72 of 73",
          "Codeset B: Uploading Codes, byte 73 of 73", "Codeset B: Programming Finished",
          "Codeset B: Pallix Ready"},
         uploaded},
        {"a silent encoder",
         false,
         true,
         1,
         {"Codeset B: Connection Attempt # 1", "Codeset B: Connection Attempt # 5",
          "Codeset B: Connection Failed"},
         "pallix-uploader: The Pallix did not answer on the keyboard line"},
        {"not a terminal", true, false, 0, {}, uploaded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = run({"--upload", "b"}, encoder(c.answers), c.terminal);
        EXPECT_EQ(result.code, c.code) << result.err;
        EXPECT_EQ(result.out, "");
        if (!c.terminal) {
            EXPECT_EQ(result.err, c.said + u'\n');
            continue;
        }
        // One line: each state begins with a carriage return; the line ends before the message.
        const QString line = result.err.section(u'\n', 0, 0);
        EXPECT_TRUE(line.startsWith(u'\r')) << line;
        QStringList states;
        for (const QString& state : line.split(u'\r', Qt::SkipEmptyParts))
            states << state.trimmed();
        qsizetype at = 0;
        for (const QString& state : c.shown) {
            at = states.indexOf(state, at);
            EXPECT_NE(at, -1) << state << " in " << states.join(u'|');
        }
        EXPECT_EQ(states.last(), c.shown.last());
        const QString rest = result.err.section(u'\n', 1);
        if (c.said.isEmpty())
            EXPECT_EQ(rest, "");
        else
            EXPECT_TRUE(rest.startsWith(c.said) && rest.count(u'\n') == 1) << rest;
    }
}

// The help opens with each command as it is written: only those that write a file take FILE.
TEST_F(ToolCommandLineTest, HelpNamesTheCommands) {
    const Result result = run({QStringLiteral("--help")});
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(
        result.out.startsWith(QStringLiteral("Usage: pallix-uploader --legend LETTER FILE\n"
                                             "       pallix-uploader --check LETTER\n"
                                             "       pallix-uploader --list\n"
                                             "       pallix-uploader --upload LETTER\n")))
        << result.out;
    EXPECT_TRUE(result.out.contains(QStringLiteral("       pallix-uploader --help\n")));
    EXPECT_FALSE(result.out.contains(QStringLiteral("[options]"))) << result.out;
    for (const char* option : {"--legend <LETTER>", "--check <LETTER>", "--list", "--version"})
        EXPECT_TRUE(result.out.contains(QLatin1String(option))) << option;
    EXPECT_EQ(result.err, QString());
}

// The manual page describes every command that --help names, so that a new one is not left out.
TEST_F(ToolCommandLineTest, TheManualPageDescribesEveryCommandOfTheHelp) {
    QFile page(QStringLiteral(PALLIX_MANUAL_PAGE));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(page.readAll());
    const QString help = run({QStringLiteral("--help")}).out;
    QStringList commands;
    for (const QRegularExpressionMatch& match :
         QRegularExpression(QStringLiteral("--([a-z-]+)")).globalMatch(help))
        commands << match.captured(1);
    EXPECT_GE(commands.size(), 5) << help;
    for (const QString& command : commands) {
        // In the page's roff source a hyphen is written \-.
        const QString roff =
            QStringLiteral("\\-\\-") + QString(command).replace(u'-', QStringLiteral("\\-"));
        EXPECT_TRUE(manual.contains(QStringLiteral(".B ") + roff) ||
                    manual.contains(QStringLiteral(".BI ") + roff))
            << "--" << command << " as a term of the manual page";
    }
}

}  // namespace
}  // namespace pallix::test
