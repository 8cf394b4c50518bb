#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "UploaderProcess.h"
#include "state/CodesetFile.h"

namespace pallix::test {
namespace {

using namespace std::chrono_literals;

// No display for the program, and no desktop session: no runtime folder either, which Qt would
// note on standard error if the command line let it.
void withoutDisplay(UploaderProcess& program) {
    QProcessEnvironment& env = program.environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
}

// The real program, with arguments beginning with "--", on a machine without a display and
// against the simulated encoder: it never opens a window and never talks to the device, even when
// a path holds what the window's switches look for ("/a" is /A, "/p" is /P).
TEST(ToolProcess, RunsWithoutADisplayAndNeverUploads) {
    UploaderProcess program;
    withoutDisplay(program);
    const QString target = program.folder() + QStringLiteral("/srv/a/p/legend.pdf");
    ASSERT_TRUE(QDir().mkpath(program.folder() + QStringLiteral("/srv/a/p")));
    const QByteArray lastUpload = contents(program.configPath() + QStringLiteral("default.pxz"));

    const struct {
        QStringList arguments;
        int code;
        QString output;  // standard output and error together
    } cases[] = {
        {{"--legend", "a", target}, 0, ""},
        {{"--check", "/a"},
         2,
         "pallix-uploader: there is no codeset \"/a\": "
         "codesets are lettered A to O.\n"},
    };
    for (const auto& c : cases) {
        program.start(c.arguments);
        ASSERT_TRUE(program.waitForExit(30s)) << c.arguments.join(u' ');
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.code) << c.arguments.join(u' ');
        EXPECT_EQ(program.output(), c.output) << c.arguments.join(u' ');
    }
    EXPECT_TRUE(contents(target).startsWith("%PDF-"));
    // Not a byte reached the encoder, and the codeset uploaded last is as it was.
    EXPECT_EQ(program.log(), QStringList());
    EXPECT_EQ(contents(program.configPath() + QStringLiteral("default.pxz")), lastUpload);
}

// Past the file-size limit a write fails with a message and exit code 2, and the old file stays:
// the system's file-size signal does not end the program in the middle of it. The program sets
// that up itself: the test leaves the signal as it is, and the limit is the test's only while
// the program starts.
TEST(ToolProcess, AFileSizeLimitFailsTheWriteWithAMessage) {
    UploaderProcess program;
    withoutDisplay(program);
    const QString target = program.folder() + QStringLiteral("/legend.pdf");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 2048;  // far less than any legend
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    program.start({QStringLiteral("--legend"), QStringLiteral("A"), target});
    setrlimit(RLIMIT_FSIZE, &previous);

    ASSERT_TRUE(program.waitForExit(30s));
    const QString output = program.output();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(output.contains(target)) << output;
    EXPECT_TRUE(output.contains(QStringLiteral("file-size limit"))) << output;
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(QDir(program.folder()).entryList({QStringLiteral("legend.pdf*")}, QDir::Files),
              QStringList{QStringLiteral("legend.pdf")});
}

// What a run of the program gave: its exit, and standard output and error apart.
struct Outcome {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString out, err;
};

Outcome runTool(UploaderProcess& program, const QString& executable, const QStringList& arguments,
                const QString& outputFile = {}) {
    QProcess process;
    process.setProcessEnvironment(program.environment());
    process.setWorkingDirectory(program.folder());
    if (!outputFile.isEmpty()) process.setStandardOutputFile(outputFile);
    process.start(executable, arguments);
    if (!process.waitForFinished(60000)) return {};
    return {process.exitStatus(), process.exitCode(),
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The command line's exit codes, one case each, run as the real program without a display: 0
// done, 1 a key on more than one input, 2 anything that failed, said in one line on standard
// error. A platform that is absent or has no display is no failure: only the legend draws, and
// always off screen.
TEST(ToolProcess, ExitCodes) {
    UploaderProcess program;
    withoutDisplay(program);
    // D: the joysticks' up directions type the same key (one without a full name), whose label
    // holds what a message's placeholder would; E: no key stands on more than one input.
    Codeset d;
    d.CodesetName = QStringLiteral("SHARED");
    d.LaunchTarget = QStringLiteral("None");
    for (const int input : {0, 7}) {
        d.KeyPos[std::size_t(input)] = 200;
        d.KeyLabel[std::size_t(input)] = QStringLiteral("%2");
    }
    Codeset e = d;
    e.KeyPos[7] = 0;
    for (const auto& [letter, codeset] : {std::pair{"D", &d}, std::pair{"E", &e}}) {
        QFile file(program.configPath() + QString::fromLatin1(letter) + QStringLiteral(".pxz"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*codesetfile::serialize(*codeset).bytes);
    }
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), program.folder() + "/null.pdf"));

    const QString cafe = program.folder() + QStringLiteral("/caf\u00e9.pdf");
    const struct {
        QStringList arguments;
        const char* platform;  // QT_QPA_PLATFORM, or none
        const char* output;    // where standard output goes, or a pipe of the test's
        int code;
        QString out;  // a part of standard output
        QString err;  // a part of the one line on standard error; empty: nothing there
    } cases[] = {
        {{"--list"}, nullptr, nullptr, 0, "A\tARCADE EMULATOR\tNone\n", ""},
        {{"--check", "e"}, nullptr, nullptr, 0, "", ""},
        {{"--check", "D"}, nullptr, nullptr, 1, "%2 (key 200): U1, U2\n", ""},
        {{"--help"}, nullptr, nullptr, 0, "--legend <LETTER>", ""},
        {{"--version"}, nullptr, nullptr, 0, "pallix-uploader 3.0\n", ""},
        {{"--legend", "A", cafe}, nullptr, nullptr, 0, "", ""},
        {{"--list"}, "xcb", nullptr, 0, "O\t", ""},
        {{"--check", "E"}, "xcb", nullptr, 0, "", ""},
        {{"--help"}, "xcb", nullptr, 0, "--check <LETTER>", ""},
        {{"--legend", "A", "xcb.pdf"}, "xcb", nullptr, 0, "", ""},
        {{"--legend", "A", "absent.pdf"}, "no-such-platform", nullptr, 0, "", ""},
        {{"--list"}, nullptr, "/dev/full", 2, "", "the output could not be written"},
        {{"--help"}, nullptr, "/dev/full", 2, "", "the output could not be written"},
        {{"--check", "D"}, nullptr, "/dev/full", 2, "", "the output could not be written"},
        {{"--check", "Q"}, nullptr, nullptr, 2, "", "there is no codeset \"Q\""},
        {{"--legend", "A", "legend.txt"}, nullptr, nullptr, 2, "", "neither in .pdf nor in .png"},
        {{"--legend", "A", "missing/legend.pdf"}, nullptr, nullptr, 2, "", "could not be written"},
        {{"--legend", "A", "null.pdf"}, nullptr, nullptr, 2, "", "could not be written"},
        {{"--list", "--check", "A"}, nullptr, nullptr, 2, "", "give one of"},
        {{"--upload"}, nullptr, nullptr, 2, "", "Unknown option 'upload'"},
    };
    for (const auto& c : cases) {
        const QString what = c.arguments.join(u' ') + QStringLiteral(" (platform ") +
                             QString::fromLatin1(c.platform ? c.platform : "none") +
                             QStringLiteral(", output ") +
                             QString::fromLatin1(c.output ? c.output : "a pipe") + u')';
        SCOPED_TRACE(what.toStdString());
        if (c.platform)
            program.environment().insert(QStringLiteral("QT_QPA_PLATFORM"),
                                         QString::fromLatin1(c.platform));
        else
            program.environment().remove(QStringLiteral("QT_QPA_PLATFORM"));
        const Outcome outcome = runTool(program, program.program(), c.arguments,
                                        c.output ? QString::fromLatin1(c.output) : QString());
        EXPECT_EQ(outcome.status, QProcess::NormalExit);
        EXPECT_EQ(outcome.code, c.code) << outcome.err;
        EXPECT_TRUE(outcome.out.contains(c.out)) << outcome.out;
        if (c.err.isEmpty()) {
            EXPECT_EQ(outcome.err, QString());
        } else {
            EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("pallix-uploader: "))) << outcome.err;
            EXPECT_TRUE(outcome.err.contains(c.err)) << outcome.err;
            EXPECT_EQ(outcome.err.count(u'\n'), 1) << outcome.err;
        }
    }
    for (const QString& written : {cafe, program.folder() + QStringLiteral("/xcb.pdf"),
                                   program.folder() + QStringLiteral("/absent.pdf")})
        EXPECT_TRUE(contents(written).startsWith("%PDF-")) << written;
    EXPECT_TRUE(QFileInfo(program.folder() + "/null.pdf").isSymLink());
    EXPECT_EQ(program.log(), QStringList()) << "nothing reached the encoder";
}

// A file name whose bytes are no UTF-8 text would name another file than the one meant (Qt
// reads it with replacement characters): it is refused, and nothing is written.
TEST(ToolProcess, AFileNameThatIsNoTextIsRefused) {
    UploaderProcess program;
    withoutDisplay(program);
    const QStringList before = QDir(program.folder()).entryList(QDir::AllEntries | QDir::Hidden);
    // The shell's printf makes the byte 0xE9, which no argument list of Qt's can hold.
    const Outcome outcome = runTool(
        program, QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("exec \"$0\" --legend A \"$(printf 'caf\\351.pdf')\""), program.program()});
    EXPECT_EQ(outcome.status, QProcess::NormalExit);
    EXPECT_EQ(outcome.code, 2);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("UTF-8"))) << outcome.err;
    EXPECT_EQ(outcome.err.count(u'\n'), 1) << outcome.err;
    EXPECT_EQ(QDir(program.folder()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

}  // namespace
}  // namespace pallix::test
