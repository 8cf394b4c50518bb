#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "AppFixture.h"
#include "launcher/WebAddress.h"

namespace pallix::test {
namespace {

using Call = RecordingShell::Call;
using Calls = std::vector<Call>;

std::string utf8(const QString& text) {
    return text.toStdString();
}

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path;
    file.write(bytes);
}

// A link file whose first field names `target`.
void writeLink(const QString& path, const QString& target) {
    write(path, "\"" + target.toUtf8() + "\"\r\n");
}

QString problemWith(const QString& linkFile) {
    return QStringLiteral("There is a problem with ") + linkFile +
           QStringLiteral("  Launch may not work properly");
}

class LauncherTest : public AppFixture {
protected:
    // Connected, with letter A chosen and `target` as its application.
    void ready(const QString& target) {
        ASSERT_FALSE(startAndActivate());
        ASSERT_EQ(app->window.status(), status::kReady);
        app->codeset.CurrentSet = QStringLiteral("A");
        ASSERT_TRUE(app->codesetStore.LoadCodeset());
        app->window.lbl_CSelect->setText(QStringLiteral("A"));
        app->window.img_UploadDark->hide();
        app->codeset.LaunchTarget = target;
        app->window.img_LaunchDark->setVisible(target == u"None");
        // Start-up has not asked for a launch: only the Launch button does, in these tests.
        app->launch.LaunchAfterUpload = 0;
        app->CustomMode = 0;
    }
    // Runs the launch of a completed upload; returns whether the program ended.
    bool startLaunchTarget() {
        try {
            app->launcher.StartLaunchTarget();
        } catch (const ProgramEnded&) {
            return true;
        }
        return false;
    }
    void expectCustomMode() const {
        EXPECT_EQ(app->CustomMode, 1);
        EXPECT_EQ(app->window.shp_Cust->fillColor(), QColor(0, 255, 0));
        EXPECT_EQ(app->window.shp_PX->fillColor(), QColor(0, 96, 0));
    }
    QString messageTexts() const {
        QStringList texts;
        for (const auto& message : desktop.messages) texts << message.text;
        return texts.join(u'|');
    }

    QTemporaryDir tmp;
};

// A link file names the program; the program's folder, with its separator, is the working
// folder. Its path may hold spaces and shell characters: it is one file.
TEST_F(LauncherTest, LinkFileStartsTheProgramItNames) {
    const QString programDir = tmp.path() + QStringLiteral("/my games; rm -rf ~/");
    const QString program = programDir + QStringLiteral("run $(game) & more.sh");
    const QString link = tmp.path() + QStringLiteral("/links/Game.PxL");
    writeLink(link, program);
    ready(link);

    EXPECT_TRUE(startLaunchTarget());
    EXPECT_EQ(shell.calls, (Calls{RecordingShell::movedTo(utf8(programDir)),
                                  RecordingShell::started(utf8(program), utf8(programDir))}));
    EXPECT_EQ(app->launch.LaunchDir, programDir);
    EXPECT_EQ(app->codeset.LaunchTarget, program);
    EXPECT_TRUE(desktop.messages.empty()) << messageTexts();
    expectCustomMode();
}

// A link file that names another link file is followed to the program at its end.
TEST_F(LauncherTest, LinkFilesNamingLinkFilesAreFollowed) {
    const QString program = tmp.path() + QStringLiteral("/bin/frontend");
    writeLink(tmp.path() + "/a.pxl", tmp.path() + "/b.pxl");
    writeLink(tmp.path() + "/b.pxl", tmp.path() + "/c.PXL");
    write(tmp.path() + "/c.PXL", "  " + program.toUtf8() + "\r\n");  // unquoted, spaces in front
    ready(tmp.path() + "/a.pxl");

    EXPECT_TRUE(startLaunchTarget());
    EXPECT_EQ(shell.calls,
              (Calls{RecordingShell::movedTo(utf8(tmp.path() + "/bin/")),
                     RecordingShell::started(utf8(program), utf8(tmp.path() + "/bin/"))}));
    EXPECT_TRUE(desktop.messages.empty()) << messageTexts();
}

// Link files that name each other in a circle are not followed for ever: the start fails with
// a message that says so, and the program ends.
TEST_F(LauncherTest, LinkFilesInACircleEndWithAMessage) {
    writeLink(tmp.path() + "/a.pxl", tmp.path() + "/b.pxl");
    writeLink(tmp.path() + "/b.pxl", tmp.path() + "/a.pxl");
    ready(tmp.path() + "/a.pxl");

    EXPECT_TRUE(startLaunchTarget());
    EXPECT_TRUE(shell.calls.empty());
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.contains("circle")) << desktop.messages[0].text;
    EXPECT_TRUE(desktop.messages[0].text.contains(".pxl")) << desktop.messages[0].text;
}

// A link file that cannot be read is reported once, whatever the number of separators in its
// path; it keeps its path as the target, whose start then fails with a message naming it and
// the reason, and the program ends.
TEST_F(LauncherTest, UnreadableLinkFileIsReportedOnceThenTheStartFails) {
    struct Case {
        const char* name;
        QByteArray contents;  // nothing: the file does not exist
        bool exists;
    };
    const Case cases[] = {
        {"missing", {}, false},
        {"empty", {}, true},
        {"empty first field", "\"\"\r\n", true},
        {"damaged first line", "\"/no/closing/quote\r\n", true},
        {"a zero byte in the first field", QByteArray("\"/games/a\0b\"\r\n", 14), true},
        {"a first field longer than any path", "/" + QByteArray(32767, 'a') + "\r\n", true},
        {"a folder", {}, false},
    };
    ready(QStringLiteral("None"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString link =
            tmp.path() + QStringLiteral("/deep/er/still/") + QString::fromLatin1(c.name) + ".pxl";
        if (c.exists) write(link, c.contents);
        if (QByteArrayView(c.name) == "a folder") QDir().mkpath(link);
        app->codeset.LaunchTarget = link;
        desktop.messages.clear();
        shell.calls.clear();

        EXPECT_TRUE(startLaunchTarget());
        ASSERT_EQ(desktop.messages.size(), 2u) << messageTexts();
        EXPECT_EQ(desktop.messages[0].text, problemWith(link));
        EXPECT_EQ(desktop.messages[0].title, kAppTitle);
        EXPECT_TRUE(desktop.messages[1].text.startsWith("The application \"" + link +
                                                        "\" could not be started: "))
            << desktop.messages[1].text;
        EXPECT_TRUE(desktop.messages[1].text.contains("could not be read"));
        EXPECT_EQ(app->codeset.LaunchTarget, link);
        EXPECT_TRUE(shell.calls.empty());
    }
}

// A target in the root folder has the root folder, with its one separator, as LaunchDir.
TEST_F(LauncherTest, RootFolderTargetHasTheRootAsLaunchDir) {
    ready(QStringLiteral("/frontend.sh"));
    EXPECT_TRUE(startLaunchTarget());
    EXPECT_EQ(app->launch.LaunchDir, "/");
    EXPECT_EQ(shell.calls,
              (Calls{RecordingShell::movedTo("/"), RecordingShell::started("/frontend.sh", "/")}));
}

// A failed start names the target and the reason (with the system's error number), and the
// program ends all the same; so does a folder that cannot be made the current folder, and a
// target without a folder, which is never looked for elsewhere.
TEST_F(LauncherTest, FailedStartNamesTargetAndReasonThenEnds) {
    ready(QStringLiteral("/games/pinball"));
    shell.startProgramResult = ShellResult::failed(13, "the file lacks the execute right");
    EXPECT_TRUE(startLaunchTarget());
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.startsWith(
        "The application \"/games/pinball\" could not be started: the file lacks the execute "
        "right (system error 13)."))
        << desktop.messages[0].text;
    EXPECT_EQ(desktop.ends, 1);

    desktop.messages.clear();
    shell.calls.clear();
    shell.setCurrentFolderResult = ShellResult::failed(2, "the folder does not exist");
    EXPECT_TRUE(startLaunchTarget());
    EXPECT_EQ(shell.calls, Calls{RecordingShell::movedTo("/games/")});
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.contains(
        "its folder \"/games/\" cannot be opened: the folder does not exist (system error 2)"))
        << desktop.messages[0].text;

    desktop.messages.clear();
    shell.calls.clear();
    app->codeset.LaunchTarget = QStringLiteral("pinball");
    EXPECT_TRUE(startLaunchTarget());
    EXPECT_TRUE(shell.calls.empty());
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(
        desktop.messages[0].text.contains("\"pinball\" could not be started: it names "
                                          "no folder"))
        << desktop.messages[0].text;
}

// A codeset without an application has nothing to start: the upload finishes as usual, the
// program goes on and custom mode is not selected.
TEST_F(LauncherTest, NoApplicationStartsNothing) {
    ready(QStringLiteral("None"));
    app->launch.LaunchAfterUpload = -1;
    click(app->window.Image1);
    EXPECT_EQ(encoder->uploadsCompleted(), 1);
    EXPECT_EQ(desktop.ends, 0);
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_EQ(app->CustomMode, 0);
    EXPECT_EQ(app->window.status(), status::kReady);
}

// The Launch button beeps when the codeset's application is exactly "None"; any other text,
// even "none", is a path: the codeset is uploaded and the start is tried.
TEST_F(LauncherTest, LaunchButtonBeepsOnNoneOnly) {
    ready(QStringLiteral("None"));
    app->window.img_LaunchDark->hide();  // the button is uncovered, the target cleared since
    click(app->window.imgLaunch);
    EXPECT_EQ(desktop.beeps, 1);
    EXPECT_EQ(app->launch.LaunchAfterUpload, 0);
    EXPECT_EQ(app->CustomMode, 0);
    EXPECT_EQ(encoder->uploadsCompleted(), 0);

    app->codeset.LaunchTarget = QStringLiteral("none");
    EXPECT_THROW(app->launcher.imgLaunch_Click(), ProgramEnded);
    EXPECT_EQ(desktop.beeps, 1);
    EXPECT_EQ(encoder->uploadsCompleted(), 1);
    EXPECT_EQ(app->launch.LaunchAfterUpload, -1);
    expectCustomMode();
    EXPECT_EQ(encoder->mode(), 1);
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.startsWith("The application \"none\""));
}

// A refused upload leaves the launch asked for and custom mode selected: the next completed
// upload, from the Upload button, starts the application and ends the program.
TEST_F(LauncherTest, RefusedUploadKeepsTheLaunchForTheNextUpload) {
    ready(QStringLiteral("/opt/arcade/mame"));
    app->window.setStatus(status::kFailed);
    click(app->window.imgLaunch);
    EXPECT_EQ(desktop.beeps, 1);  // the upload's refusal
    EXPECT_EQ(encoder->uploadsCompleted(), 0);
    EXPECT_EQ(app->launch.LaunchAfterUpload, -1);
    expectCustomMode();
    EXPECT_TRUE(shell.calls.empty());

    app->window.setStatus(status::kReady);
    EXPECT_THROW(app->upload.Image1_Click(), ProgramEnded);
    EXPECT_EQ(encoder->uploadsCompleted(), 1);
    EXPECT_EQ(encoder->mode(), 1);
    EXPECT_EQ(shell.calls, (Calls{RecordingShell::movedTo("/opt/arcade/"),
                                  RecordingShell::started("/opt/arcade/mame", "/opt/arcade/")}));
    // The device was released before the start.
    EXPECT_EQ(encoder->received().back(), 0xFE);
}

// The web button opens the maker's web site only while the device is idle.
TEST_F(LauncherTest, WebButtonActsOnlyWhenReadyOrFailed) {
    ready(QStringLiteral("None"));
    const struct {
        QString caption;
        bool opens;
    } cases[] = {
        {status::kReady, true},
        {status::kFailed, true},
        {status::kConnecting, false},
        {QStringLiteral("Connection Attempt # 3"), false},
        {status::kUploading, false},
        {status::kFinished, false},
        {QStringLiteral("pallix ready"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        shell.calls.clear();
        app->window.setStatus(c.caption);
        click(app->window.Image20);
        EXPECT_EQ(shell.calls,
                  c.opens ? Calls{RecordingShell::opened(utf8(kWebAddress))} : Calls{});
    }
    EXPECT_EQ(desktop.beeps, 0);
    EXPECT_TRUE(desktop.messages.empty());
}

// Clicks on the web button while the program connects and uploads are ignored.
TEST_F(LauncherTest, WebButtonIgnoredDuringAnUpload) {
    ready(QStringLiteral("None"));
    QStringList clickedAt;
    QStringList openedAt;
    QObject::connect(&app->window, &Pallix::statusChanged, [&](const QString& caption) {
        const std::size_t before = shell.calls.size();
        clickedAt << caption;
        click(app->window.Image20);
        if (shell.calls.size() > before) openedAt << caption;
    });
    click(app->window.Image1);
    EXPECT_EQ(encoder->uploadsCompleted(), 1);
    EXPECT_TRUE(clickedAt.contains(status::kUploading)) << clickedAt.join(u'|');
    EXPECT_TRUE(clickedAt.contains(QStringLiteral("Connection Attempt # 1")));
    EXPECT_TRUE(clickedAt.contains(status::kFinished));
    // Only the moments when a handshake has just succeeded let the click through.
    EXPECT_EQ(openedAt, QStringList(clickedAt.count(status::kReady), status::kReady));
    EXPECT_EQ(desktop.beeps, 0);
}

// ExecuteLink reports a failure with the target and the system's error number, titled
// "ExecuteLink", and leaves the arrow cursor; a success shows nothing.
TEST_F(LauncherTest, ExecuteLinkFailureMessage) {
    start();
    std::vector<bool> cursorWhileOpening;
    shell.openResult = ShellResult::failed(1155, "no application is associated");
    desktop.onMessage = [&](const FakeDesktop::Message&) {
        cursorWhileOpening.push_back(desktop.waitCursor);
    };
    app->launcher.ExecuteLink(QStringLiteral("http://www.pallix.example/manual"));
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].text,
              "error Opening Link to http://www.pallix.example/manual\r\n\r\n1155");
    EXPECT_EQ(desktop.messages[0].title, "ExecuteLink");
    EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::None);
    EXPECT_EQ(cursorWhileOpening, std::vector<bool>{false});
    EXPECT_FALSE(desktop.waitCursor);

    // Where the system has no error number, its reason stands in its place.
    shell.openResult = ShellResult::failed(0, "the desktop has no program that opens it");
    app->launcher.ExecuteLink(QStringLiteral("x"));
    ASSERT_EQ(desktop.messages.size(), 2u);
    EXPECT_EQ(desktop.messages[1].text,
              "error Opening Link to x\r\n\r\nthe desktop has no program that opens it");

    shell.openResult = ShellResult::done();
    app->launcher.ExecuteLink(QStringLiteral("y"));
    EXPECT_EQ(desktop.messages.size(), 2u);
    EXPECT_FALSE(desktop.waitCursor);
    EXPECT_EQ(shell.calls.back(), RecordingShell::opened("y"));
}

// A shortcut goes through the shell only on the Windows 9x family; elsewhere it is started like
// any other target.
TEST_F(LauncherTest, ShortcutOpensThroughTheShellOnlyOnWin9x) {
    ready(QStringLiteral("/games/Pinball.LNK"));
    app->link.WinVersion = 98;
    shell.openResult = ShellResult::failed(2, "ignored");
    EXPECT_TRUE(startLaunchTarget());
    EXPECT_EQ(shell.calls, (Calls{RecordingShell::movedTo("/games/"),
                                  RecordingShell::opened("/games/Pinball.LNK")}));
    EXPECT_TRUE(desktop.messages.empty());

    shell.calls.clear();
    app->link.WinVersion = 2000;
    EXPECT_TRUE(startLaunchTarget());
    EXPECT_EQ(shell.calls, (Calls{RecordingShell::movedTo("/games/"),
                                  RecordingShell::started("/games/Pinball.LNK", "/games/")}));
}

}  // namespace
}  // namespace pallix::test
