#include <QFile>

#include "AppFixture.h"
#include "mainwindow/CommandLine.h"
#include "state/CodesetFile.h"

namespace pallix::test {
namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// ---- GetCommandArg ---------------------------------------------------------------------------

struct ArgCase {
    const char* commandLine;
    const char* name;
    const char* token;
};

class GetCommandArgTest : public ::testing::TestWithParam<ArgCase> {};

TEST_P(GetCommandArgTest, ReturnsTheTokenAfterTheSwitch) {
    const ArgCase& c = GetParam();
    EXPECT_EQ(commandArg(QString::fromUtf8(c.commandLine), QString::fromUtf8(c.name)),
              QString::fromUtf8(c.token))
        << "command line: [" << c.commandLine << "], switch /" << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, GetCommandArgTest,
    ::testing::Values(
        // Absent: the literal text, whatever the case of the name.
        ArgCase{"", "p", "COMMAND_NOT_FOUND"}, ArgCase{"/A /L /S", "p", "COMMAND_NOT_FOUND"},
        ArgCase{"/A P B", "P", "COMMAND_NOT_FOUND"},
        // Lower-case switches and tokens: the token comes back in upper case.
        ArgCase{"/a /p b", "p", "B"}, ArgCase{"/A /P B", "P", "B"},
        ArgCase{"/p c:\\games\\pin.pxz", "p", "C:\\GAMES\\PIN.PXZ"},
        // Nothing, or only the skipped character, after the switch.
        ArgCase{"/A /P", "p", ""}, ArgCase{"/A /P ", "p", ""}, ArgCase{"/P", "p", ""},
        // Exactly one character after the switch is skipped, whatever it is.
        ArgCase{"/A /PB", "p", ""}, ArgCase{"/PXB", "p", "B"}, ArgCase{"/P\tB", "p", "B"},
        ArgCase{"/P,B /A", "p", "B"},
        // Spaces around the token go; the token ends at its first space.
        ArgCase{"/A /P    C   /L", "p", "C"}, ArgCase{"/P  B   ", "p", "B"},
        ArgCase{"/P B C", "p", "B"}, ArgCase{"/P B/A", "p", "B/A"},
        // Only spaces are trimmed: a tab belongs to the token.
        ArgCase{"/P \tB", "p", "\tB"},
        // The first occurrence counts, wherever it stands.
        ArgCase{"/P B /P C", "p", "B"}, ArgCase{"X/P D", "p", "D"}, ArgCase{"/A /P /L", "p", "/L"},
        // Longer names.
        ArgCase{"/AB C", "ab", "C"}));

// ---- The start-up with a command line --------------------------------------------------------

// The program's folder holds the shipped codesets, a default.pxz of its own (a copy of D under
// another name) and a codeset E that names an application.
class CommandLineTest : public AppFixture {
protected:
    void SetUp() override {
        codesetfile::Contents last = *codesetfile::parse(contents(file("D"))).contents;
        last.CodesetName = QStringLiteral("LAST UPLOADED");
        writeCodeset(file("default"), last);
        codesetfile::Contents withTarget = *codesetfile::parse(contents(file("E"))).contents;
        withTarget.LaunchTarget = QStringLiteral("/opt/games/pinball");
        writeCodeset(file("E"), withTarget);
    }

    QString file(const char* name) const {
        return folder.configPath() + QString::fromUtf8(name) + QStringLiteral(".pxz");
    }
    static void writeCodeset(const QString& path, const codesetfile::Contents& c) {
        Codeset codeset;
        codeset.CodesetName = c.CodesetName;
        codeset.LaunchTarget = c.LaunchTarget;
        for (std::size_t i = 0; i < Codeset::kInputs; ++i) {
            codeset.KeyPos[i] = c.KeyPos[i];
            codeset.KeyLabel[i] = c.KeyLabel[i];
        }
        writeFile(path, *codesetfile::serialize(codeset).bytes);
    }

    // The key position numbers of a codeset file, as the device holds them after an upload.
    std::array<std::uint8_t, 72> codesOf(const char* name) const {
        const codesetfile::ParseResult parsed = codesetfile::parse(contents(file(name)));
        std::array<std::uint8_t, 72> codes{};
        if (!parsed.ok()) return codes;
        for (std::size_t i = 0; i < codes.size(); ++i)
            codes[i] = static_cast<std::uint8_t>(parsed.contents->KeyPos[i]);
        return codes;
    }

    // The smallest window, without a frame, in the top-left corner, shown and active. (The
    // offscreen platform of the tests keeps the frame margin of a window created with a frame and
    // shifts the window by it; the end-to-end test sees the exact place on an X server.)
    bool silentWindow() const {
        constexpr int kOffscreenMargin = 2;
        const Pallix& w = app->window;
        return w.size() == QSize(1, 1) && w.geometry().x() <= kOffscreenMargin &&
               w.geometry().y() <= kOffscreenMargin &&
               w.windowFlags().testFlag(Qt::FramelessWindowHint) && w.isVisible() &&
               w.isActiveWindow();
    }
};

struct StartCase {
    const char* commandLine;
    bool device;
    bool ends;                // the program ended during start-up
    const char* uploaded;     // the codeset file the device received, or none
    bool silent;              // SilentMode, and the window made small
    short LaunchAfterUpload;  // as start-up leaves it
    short BypassMode;         // as start-up leaves it
    const char* message;      // part of the only message shown, or none
    const char* caption;      // the status caption at the end
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << '[' << c.commandLine << ']' << (c.device ? "" : " without a device");
}

class CommandLineStartTest : public CommandLineTest,
                             public ::testing::WithParamInterface<StartCase> {};

TEST_P(CommandLineStartTest, LoadsUploadsAndEndsAsTheSwitchesSay) {
    const StartCase& c = GetParam();
    simOptions.faults.noDevice = !c.device;
    const QByteArray defaultBefore = contents(file("default"));

    EXPECT_EQ(startAndActivate(QString::fromUtf8(c.commandLine)), c.ends);

    if (c.uploaded) {
        EXPECT_EQ(encoder->uploadsCompleted(), 1);
        EXPECT_EQ(encoder->codes(), codesOf(c.uploaded));
        EXPECT_EQ(encoder->mode(), 1);
        // The uploaded codeset is the default codeset now, byte for byte.
        EXPECT_EQ(contents(file("default")), contents(file(c.uploaded)));
        const QString letter =
            QString::fromUtf8(c.uploaded) == u"default" ? QString() : QString::fromUtf8(c.uploaded);
        EXPECT_EQ(app->window.lbl_CSelect->text(), letter);
        EXPECT_EQ(app->codeset.CurrentSet, letter);
        EXPECT_EQ(encoder->received().back(), 0xFE);  // the release after the upload
    } else {
        EXPECT_EQ(encoder->uploadsCompleted(), 0);
        EXPECT_EQ(contents(file("default")), defaultBefore);
        EXPECT_EQ(app->window.lbl_CSelect->text(), QStringLiteral("--"));
    }
    EXPECT_EQ(app->connection.SilentMode, c.silent ? -1 : 0);
    if (c.silent) {
        EXPECT_TRUE(silentWindow());
    } else {
        EXPECT_EQ(app->window.size(), QSize(Pallix::kClientWidth, Pallix::kClientHeight));
        EXPECT_FALSE(app->window.windowFlags().testFlag(Qt::FramelessWindowHint));
    }
    EXPECT_EQ(app->window.windowTitle(), kAppTitle);
    EXPECT_EQ(app->launch.LaunchAfterUpload, c.LaunchAfterUpload);
    EXPECT_EQ(app->connection.BypassMode, c.BypassMode);
    if (c.message) {
        ASSERT_EQ(desktop.messages.size(), 1u);
        EXPECT_TRUE(desktop.messages[0].text.contains(QString::fromUtf8(c.message)))
            << desktop.messages[0].text.toStdString();
    } else {
        EXPECT_TRUE(desktop.messages.empty());
    }
    EXPECT_EQ(app->window.status(), QString::fromUtf8(c.caption));
    // Nothing was started: no codeset here names an application except E.
    EXPECT_TRUE(shell.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLineStartTest,
    ::testing::Values(
        // /a /p b is /A /P B.
        StartCase{"/a /p b", true, true, "B", false, 0, 0, nullptr, "Pallix Ready"},
        StartCase{"/A /P B", true, true, "B", false, 0, 0, nullptr, "Pallix Ready"},
        // No usable letter: the codeset uploaded last.
        StartCase{"/A /P", true, true, "default", false, 0, 0, nullptr, "Pallix Ready"},
        StartCase{"/A /PB", true, true, "default", false, 0, 0, nullptr, "Pallix Ready"},
        StartCase{"/A /L", true, true, "default", false, 0, 0, nullptr, "Pallix Ready"},
        // Spaces around the letter, then /L with a codeset that launches nothing.
        StartCase{"/A /P    c   /L", true, true, "C", false, 0, 0, nullptr, "Pallix Ready"},
        // /S needs both /P and /A.
        StartCase{"/S /A", true, true, "default", false, 0, 0, nullptr, "Pallix Ready"},
        StartCase{"/S /P C", true, false, nullptr, false, 0, 0, nullptr, "Pallix Ready"},
        StartCase{"/S /P C /L", true, false, nullptr, false, -1, 0, nullptr, "Pallix Ready"},
        // The start command of the default-set switch with stealth: a silent upload.
        StartCase{"/P C /A /L /S", true, true, "C", true, 0, 0, nullptr, "Pallix Ready"},
        StartCase{"/s /p c /a", true, true, "C", true, 0, 0, nullptr, "Pallix Ready"},
        // /L alone: nothing is loaded, and the launch stays asked for the next upload.
        StartCase{"/L", true, false, nullptr, false, -1, 0, nullptr, "Pallix Ready"},
        // No switches at all.
        StartCase{"", true, false, nullptr, false, 0, 0, nullptr, "Pallix Ready"},
        // /B: each handshake's first attempt answers itself.
        StartCase{"/B", false, false, nullptr, false, 0, -1, nullptr, "Pallix Ready"},
        // No device: the window stays open; a silent start tells and ends.
        StartCase{"/A /P C", false, false, nullptr, false, 0, 0, nullptr, "Connection Failed"},
        StartCase{"/A /P C /L /S", false, true, nullptr, true, 0, 0, "Pallix Connection Failed",
                  "Connection Attempt # 5"},
        // A /P token that is not a codeset letter is refused, named, and nothing is uploaded.
        StartCase{"/A /P Z /L", true, false, nullptr, false, 0, 0, "\"Z\"", "Pallix Ready"},
        StartCase{"/A /P AB", true, false, nullptr, false, 0, 0, "\"AB\"", "Pallix Ready"},
        StartCase{"/A /P /L", true, false, nullptr, false, 0, 0, "\"/L\"", "Pallix Ready"},
        StartCase{"/A /P ../config/a", true, false, nullptr, false, 0, 0, "\"../CONFIG/A\"",
                  "Pallix Ready"},
        StartCase{"/S /A /P P", true, true, nullptr, true, 0, 0, "\"P\"", "Connecting"}));

TEST_F(CommandLineTest, SilentStartRefusesATokenWithoutSendingAnything) {
    EXPECT_TRUE(startAndActivate(QStringLiteral("/S /A /P Q")));
    EXPECT_TRUE(encoder->received().empty());
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.contains(u"\"Q\""));
    EXPECT_TRUE(desktop.messages[0].text.contains(u"ends now"));
}

TEST_F(CommandLineTest, APathAfterPIsNeverOpened) {
    // A sound codeset file outside the config folder, where the token would lead.
    codesetfile::Contents outside = *codesetfile::parse(contents(file("B"))).contents;
    outside.CodesetName = QStringLiteral("OUTSIDE");
    writeCodeset(folder.path() + QStringLiteral("/X.pxz"), outside);

    EXPECT_FALSE(startAndActivate(QStringLiteral("/A /P ../x")));
    EXPECT_NE(app->codeset.CodesetName, QStringLiteral("OUTSIDE"));
    EXPECT_TRUE(app->codeset.CurrentSet.isEmpty());
    EXPECT_EQ(encoder->uploadsCompleted(), 0);
    EXPECT_EQ(app->commandLine.CmdAutoUpload, 0);
    // The window works like after a start without switches.
    click(app->window.imgPS[1]);
    EXPECT_EQ(app->codeset.CodesetName, QStringLiteral("PC GAMES"));
}

TEST_F(CommandLineTest, WithLAndATargetTheApplicationStartsAfterTheUpload) {
    EXPECT_TRUE(startAndActivate(QStringLiteral("/P E /A /L")));
    EXPECT_EQ(encoder->uploadsCompleted(), 1);
    EXPECT_EQ(encoder->codes(), codesOf("E"));
    EXPECT_EQ(app->launch.LaunchAfterUpload, -1);
    EXPECT_EQ(shell.calls.back(), RecordingShell::started("/opt/games/pinball", "/opt/games/"));
}

// A codeset that cannot be loaded is never uploaded: the user is told, a silent start ends, any
// other start stays open as after a start without switches.
struct UnloadableCase {
    const char* commandLine;
    const char* file;  // the file that is damaged or missing
    bool damaged;      // damaged, else missing
    bool silent;
    const char* storeSays;  // part of the codeset store's report; none: the store is not asked
    const char* weSay;      // part of the report that the upload was not done
};

class CommandLineUnloadableTest : public CommandLineTest,
                                  public ::testing::WithParamInterface<UnloadableCase> {};

TEST_P(CommandLineUnloadableTest, IsReportedAndNotUploaded) {
    const UnloadableCase& c = GetParam();
    if (c.damaged)
        writeFile(file(c.file), QByteArrayLiteral("\"HALF A FILE\"\r\n\"None\"\r\n61,\"Spc\"\r\n"));
    else
        QFile::remove(file(c.file));
    const QByteArray defaultBefore = contents(file("default"));

    EXPECT_EQ(startAndActivate(QString::fromUtf8(c.commandLine)), c.silent);

    EXPECT_EQ(encoder->uploadsCompleted(), 0);
    EXPECT_EQ(contents(file("default")), defaultBefore);
    EXPECT_EQ(app->commandLine.CmdAutoUpload, 0);
    EXPECT_EQ(app->launch.LaunchAfterUpload, 0);
    EXPECT_TRUE(app->codeset.CurrentSet.isEmpty());
    EXPECT_EQ(app->window.lbl_CSelect->text(), QStringLiteral("--"));
    // The store's report, when it read the file, then ours.
    ASSERT_EQ(desktop.messages.size(), c.storeSays ? 2u : 1u);
    if (c.storeSays) {
        EXPECT_TRUE(desktop.messages[0].text.contains(QString::fromUtf8(c.storeSays)))
            << desktop.messages[0].text.toStdString();
    }
    EXPECT_TRUE(desktop.messages.back().text.contains(QString::fromUtf8(c.weSay)))
        << desktop.messages.back().text.toStdString();
    EXPECT_EQ(desktop.messages.back().text.contains(u"ends now"), c.silent);
    if (!c.silent) {
        EXPECT_EQ(app->window.status(), status::kReady);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CommandLineUnloadableTest,
    ::testing::Values(
        UnloadableCase{"/A /P C /L", "C", true, false, "damaged", "Codeset C was not uploaded"},
        UnloadableCase{"/P C /A /L /S", "C", true, true, "damaged", "Codeset C was not uploaded"},
        // A missing lettered file would load as an empty set: unattended, it is not uploaded.
        UnloadableCase{"/A /P F", "F", false, false, nullptr, "F.pxz does not exist"},
        UnloadableCase{"/P F /A /L /S", "F", false, true, nullptr, "F.pxz does not exist"},
        UnloadableCase{"/A /L", "default", true, false, "damaged", "(default.pxz) was not"},
        UnloadableCase{"/A /L", "default", false, false, "does not exist",
                       "(default.pxz) was not"}));

}  // namespace
}  // namespace pallix::test

namespace pallix::test {
namespace {

// ---- The silent start's window -----------------------------------------------------------------

// A silent start shows no window at all where the replies come from the keyboard line, since no
// reply needs the keyboard focus; where they are typed into the window, and without /S, /P and
// /A together, the window is shown. A silent start from the line that finds no device says so and
// ends, the window never shown.
TEST(SilentStartWindow, ShownOnlyWhereTheRepliesNeedIt) {
    struct QuietLine : KeyLine {
        void beginExchange() override {}
        void endExchange() override {}
    } line;
    const struct {
        const char* commandLine;
        bool fromLine;
        bool shows;
    } cases[] = {
        {"/P A /A /S", true, false}, {"/s /a /p b", true, false}, {"/P A /A /S", false, true},
        {"/P A /A", true, true},     {"/S /A", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.commandLine << (c.fromLine ? ", line" : ", window"));
        VirtualEventPump pump;
        RecordingPort port;
        port.line = c.fromLine ? &line : nullptr;
        FakeDesktop desktop;
        RecordingShell shell;
        ProgramFolder folder;
        App app(Environment{port, pump, desktop, folder.path(), QString::fromLatin1(c.commandLine),
                            [] { return std::optional<short>(2000); }, &shell});
        EXPECT_EQ(app.showsWindow(), c.shows);
        if (c.shows) continue;
        EXPECT_THROW(app.Form_Activate(), ProgramEnded);
        ASSERT_FALSE(desktop.messages.empty());
        EXPECT_EQ(desktop.messages.back().text, "Pallix Connection Failed");
        EXPECT_FALSE(app.window.isVisible());
    }
}

}  // namespace
}  // namespace pallix::test
