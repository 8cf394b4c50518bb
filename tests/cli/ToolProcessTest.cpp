#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "RecordFolder.h"
#include "ScopedEnv.h"
#include "ServiceListener.h"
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
        {{"--help"},
         nullptr,
         nullptr,
         0,
         "Usage: pallix-uploader --legend LETTER FILE\n       pallix-uploader --check LETTER\n",
         ""},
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
        {{"--upload"}, nullptr, nullptr, 2, "", "Missing value after '--upload'"},
        {{"--upload", "P"}, nullptr, nullptr, 2, "", "there is no codeset \"P\""},
        {{"--upload", "A", "--list"}, nullptr, nullptr, 2, "", "give one of"},
        {{"--upload", "A", "B"}, nullptr, nullptr, 2, "", "unexpected argument \"B\""},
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

// What the encoder is sent, and how it answers, in an upload of the key position numbers `codes`
// with the mode byte `mode`: start-up's handshake and release, the upload's handshake, the passes
// left unanswered at upload byte `lostAt` (1 to 73), each followed by a release and a handshake,
// then either a confirmed pass with the final handshake and release, or, where the upload gives
// up, a release, a handshake and a release.
QStringList uploadLog(const QList<int>& codes, int mode, int lostPasses = 0, int lostAt = 0,
                      bool confirmed = true) {
    const QStringList handshake{"rx FF", "tx pxl"};
    const QStringList release{"rx FE", "tx ok"};
    const auto pass = [&](int lost) {
        QStringList log;
        for (int byte = 1; byte <= 73; ++byte) {
            log << rx(byte <= 72 ? codes[byte - 1] : mode);
            if (byte == lost) break;
            log << (byte <= 72 ? "tx 1" : "tx ok");
        }
        return log;
    };
    QStringList log = handshake + release + handshake;
    for (int lost = 1; lost <= lostPasses; ++lost) {
        log << pass(lostAt);
        if (confirmed || lost < lostPasses) log << release + handshake;
    }
    if (!confirmed) return log + release + handshake + release;
    return log + pass(0) + handshake + release;
}

// Waits for an --upload that `program` runs to end, with exit code `code` and, when `says` holds
// anything, one message on its output that begins with the program's name and holds every part
// of `says` (one line, but for the commands it gives, each on an indented line of its own, after
// which the sentence goes on on a new line); otherwise nothing.
void expectUploadEnded(UploaderProcess& program, int code, const QStringList& says) {
    ASSERT_TRUE(program.waitForExit(60s));
    const QString output = program.output();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), code) << output;
    if (says.isEmpty()) {
        EXPECT_EQ(output, "");
        return;
    }
    EXPECT_TRUE(output.startsWith(QStringLiteral("pallix-uploader: "))) << output;
    EXPECT_EQ(output.count(QStringLiteral("pallix-uploader: ")), 1) << output;
    EXPECT_TRUE(output.endsWith(u'\n')) << output;
    for (const QString& part : says) EXPECT_TRUE(output.contains(part)) << output;
}

// The one line of a confirmed upload of codeset A.
const QString kUploadedA = QStringLiteral(
    "pallix-uploader: Codeset A (ARCADE EMULATOR) uploaded: the encoder now holds it.\n");

// pallix-uploader --upload LETTER with neither DISPLAY nor WAYLAND_DISPLAY, against the simulated
// encoder replying through the keyboard line: the exit code says whether the encoder confirmed
// the upload, the encoder's log holds exactly what reached it and what it typed, and default.pxz
// is the codeset after a confirmed upload only.
TEST(ToolProcess, UploadsThroughTheLineWithoutADisplay) {
    UploaderProcess program;
    withoutDisplay(program);
    program.environment().remove(QStringLiteral("PALLIX_SIM_TYPING"));
    program.environment().insert(QStringLiteral("PALLIX_SIM_KEY_DELAY_MS"), QStringLiteral("0"));
    const QString lastUpload = program.configPath() + QStringLiteral("default.pxz");
    const QString settings = program.folder() + QStringLiteral("/Pxul3.ini");
    const QList<int> codes = keyPositions(program.configPath() + QStringLiteral("A.pxz"));
    ASSERT_EQ(codes.size(), 72);
    const QStringList noAnswer{"rx FF", "rx FF", "rx FF", "rx FF", "rx FF", "rx FE"};

    const struct {
        const char* name;
        const char* replies;   // PALLIX_SIM_REPLIES
        const char* fault;     // PALLIX_SIM_FAULT
        const char* settings;  // Pxul3.ini, or none
        int code;
        QStringList log;
        QString says;  // in the output, which is empty when this is
    } cases[] = {
        {"confirmed", "line", "", nullptr, 0, uploadLog(codes, 1), kUploadedA},
        {"PX mode in the settings file sends the device's own set", "line", "",
         "PALLIX_SET_ACTIVE=1\r\nV_EEPROM=0\r\nDEFAULT_SET=0\r\nSTEALTH=0\r\n", 0,
         uploadLog(codes, 0), kUploadedA},
        {"an acknowledgement lost once repeats the pass", "line", "ack-once=5", nullptr, 0,
         uploadLog(codes, 1, 1, 5), kUploadedA},
        {"the mode byte's acknowledgement lost once repeats the pass", "line", "ack-once=73",
         nullptr, 0, uploadLog(codes, 1, 1, 73), kUploadedA},
        {"a silent encoder", "line", "no-device", nullptr, 1, noAnswer,
         "The Pallix did not answer on the keyboard line (Connection Failed), so nothing was "
         "uploaded."},
        {"an acknowledgement lost in every pass", "line", "ack=5", nullptr, 1,
         uploadLog(codes, 1, 3, 5, false), "stopped acknowledging the upload 3 times in a row"},
        {"no line to read the replies from",
         "window",
         "",
         nullptr,
         1,
         {},
         "PALLIX_SIM_REPLIES=line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(program.logPath());
        QFile::remove(lastUpload);
        QFile::remove(settings);
        ASSERT_TRUE(QFile::copy(program.configPath() + QStringLiteral("O.pxz"), lastUpload));
        if (c.settings) {
            QFile file(settings);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.settings);
        }
        program.environment().insert(QStringLiteral("PALLIX_SIM_REPLIES"),
                                     QString::fromLatin1(c.replies));
        program.environment().insert(QStringLiteral("PALLIX_SIM_FAULT"),
                                     QString::fromLatin1(c.fault));
        program.start({QStringLiteral("--upload"), QStringLiteral("a")});
        ASSERT_NO_FATAL_FAILURE(expectUploadEnded(
            program, c.code, c.says.isEmpty() ? QStringList() : QStringList{c.says}));
        EXPECT_EQ(program.log(), c.log);
        if (c.code == 0)
            EXPECT_EQ(keyPositions(lastUpload), codes);
        else
            EXPECT_EQ(contents(lastUpload), contents(program.configPath() + "O.pxz"));
    }
}

// The port service's record as exchanges with the device: "[" where the service took the line,
// "]" where it let it go, and each message byte sent (in hexadecimal) in between; "?" for a byte on
// the line that 0xF3 did not announce.
QString exchangesIn(const QStringList& record) {
    QString out;
    bool announced = false;
    for (const QString& line : record) {
        if (line == u"grab 1") {
            out += u'[';
        } else if (line == u"grab 0") {
            if (out.endsWith(u' ')) out.chop(1);
            out += QStringLiteral("] ");
        } else if (line.startsWith(QStringLiteral("out 96 "))) {
            const int value = line.mid(7).toInt();
            if (!announced && value == 0xF3) {
                announced = true;
                continue;
            }
            out += announced ? QString::number(value, 16) + u' ' : QStringLiteral("? ");
            announced = false;
        }
    }
    return out.trimmed();
}

// --upload through the port service (its test build, whose encoder answers on a recording
// stand-in for the keyboard line's input device, started for each connection as systemd starts
// it): the line is read where the service opens it, each handshake, pass and release is one
// exchange, and where the service cannot reach the ports or the line, cannot hold the line, or
// does not run, nothing is uploaded and the user is told why and what to do.
TEST(ToolProcess, UploadsThroughThePortService) {
    UploaderProcess program;
    withoutDisplay(program);
    program.environment().remove(QStringLiteral("PALLIX_PORT"));
    const QString lastUpload = program.configPath() + QStringLiteral("default.pxz");
    QStringList codes;
    for (const int code : keyPositions(program.configPath() + QStringLiteral("A.pxz")))
        codes << QString::number(code, 16);
    ASSERT_EQ(codes.size(), 72);

    const struct {
        const char* name;
        bool service;      // the service listens on the program's socket
        const char* line;  // PALLIX_LINE
        const char* port;  // PALLIX_PORT_FAULT
        int code;
        QString exchanges;
        QStringList says;  // in the output's last line, which is empty when these are
    } cases[] = {
        {"confirmed",
         true,
         "",
         "",
         0,
         "[ff] [fe] [ff] [" + codes.join(u' ') + " 1] [ff] [fe]",
         {kUploadedA}},
        // The handshake's exchange ends right after a byte that got no reply: the service keeps
        // the line for that byte's reply (at most its end bound), and the release's exchange,
        // begun at once, carries the hold on.
        {"a silent encoder",
         true,
         "silent",
         "",
         1,
         "[ff ff ff ff ff fe]",
         {"The Pallix did not answer on the keyboard line"}},
        {"a key held down on the line",
         true,
         "held=60000",
         "",
         1,
         "",
         {"a key is held down on the keyboard or the panel",
          "Let go of every key, button and joystick, then try again."}},
        {"another program holding the keyboard",
         true,
         "taken",
         "",
         1,
         "",
         {"another program holds the keyboard"}},
        {"no input device on the line",
         true,
         "missing",
         "",
         1,
         "",
         {"cannot read the encoder's replies from the keyboard line: this system has no input "
          "device",
          "Nothing was uploaded: --upload has no window to read the replies from instead."}},
        {"no right to the line",
         true,
         "refused",
         "",
         1,
         "",
         {"the port service was refused the line's input device",
          "systemctl cat pallix-port@.service", "Nothing was uploaded"}},
        {"no right to the ports",
         true,
         "",
         "refuse",
         1,
         "",
         {"refused access to the I/O ports", "systemctl cat pallix-port@.service",
          "Nothing was uploaded."}},
        {"no service",
         false,
         "",
         "",
         1,
         "",
         {"its port service does not run (nothing listens on ",
          "\n    sudo systemctl enable --now pallix-port.socket\n", "Nothing was uploaded."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordFolder record;
        // The service's instances take these from the listener's environment.
        const ScopedEnv recordTo("PALLIX_PORT_RECORD", record.path().toUtf8());
        const ScopedEnv line("PALLIX_LINE", c.line);
        const ScopedEnv fault("PALLIX_PORT_FAULT", c.port);
        std::optional<ServiceListener> service;
        if (c.service) service.emplace(QStringLiteral(PALLIX_RECORDING_PORT_HELPER));
        program.environment().insert(
            QStringLiteral("PALLIX_PORT_SOCKET"),
            service ? service->path() : program.workFolder() + QStringLiteral("/nobody.socket"));
        QFile::remove(lastUpload);
        ASSERT_TRUE(QFile::copy(program.configPath() + QStringLiteral("O.pxz"), lastUpload));
        program.start({QStringLiteral("--upload"), QStringLiteral("A")});
        ASSERT_NO_FATAL_FAILURE(expectUploadEnded(program, c.code, c.says));
        EXPECT_EQ(exchangesIn(record.all()), c.exchanges);
        if (c.code == 0)
            EXPECT_EQ(contents(lastUpload), contents(program.configPath() + "A.pxz"));
        else
            EXPECT_EQ(contents(lastUpload), contents(program.configPath() + "O.pxz"));
    }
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
