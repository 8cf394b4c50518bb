// Whatever stands where one of the program's files belongs (a named pipe, a folder, a link to a
// device, a huge file), the program neither hangs nor replaces it with something else, and the
// user gets the message of a file of that kind that cannot be used, naming it.
#include <QTextDocument>

#include "HostileFiles.h"
#include "ModeFixture.h"
#include "state/CodesetFile.h"

namespace pallix::test {
namespace {

class HostileFilesTest : public ModeFixture {
protected:
    bool told(const QString& path) const {
        return std::any_of(
            desktop.messages.begin(), desktop.messages.end(),
            [&path](const FakeDesktop::Message& m) { return m.text.contains(path); });
    }
    std::string messageTexts() const {
        QStringList texts;
        for (const auto& message : desktop.messages) texts << message.text;
        return texts.join(u'|').toStdString();
    }
    // For each hostile kind at `path`: a fresh program, then `check`, which must not hang.
    template <typename Check>
    void eachKindAt(const QString& path, Check check) {
        for (Hostile kind : kHostileKinds) {
            SCOPED_TRACE(nameOf(kind));
            ASSERT_TRUE(makeHostile(path, kind));
            app.reset();
            encoder.reset();
            desktop.messages.clear();
            const HangGuard guard(60);
            check(kind);
        }
        EXPECT_TRUE(devZeroIntact());
    }
};

// A lettered codeset: the start (which reads every letter's name for its tool-tip) goes
// through; choosing the letter reports the file and leaves the current codeset.
TEST_F(HostileFilesTest, LetteredCodeset) {
    const QString path = folder.configPath() + QStringLiteral("C.pxz");
    eachKindAt(path, [&](Hostile) {
        startConnected();
        act({"select C"});
        EXPECT_NE(app->window.lbl_CSelect->text(), QStringLiteral("C"));
        EXPECT_EQ(desktop.messages.size(), 1u) << messageTexts();
        EXPECT_TRUE(told(path)) << messageTexts();
    });
}

// default.pxz, asked for by /A /P: reported, and nothing is uploaded.
TEST_F(HostileFilesTest, CodesetUploadedLast) {
    const QString path = folder.configPath() + QStringLiteral("default.pxz");
    eachKindAt(path, [&](Hostile) {
        startAndActivate(QStringLiteral("/A /P"));
        EXPECT_EQ(app->commandLine.CmdAutoUpload, 0);
        EXPECT_TRUE(told(path)) << messageTexts();
    });
}

// Pxul3.ini: a huge file is damaged and rewritten as usual; anything that is no regular file is
// left in place, and the user is told once that the settings cannot be saved there.
TEST_F(HostileFilesTest, SettingsFile) {
    eachKindAt(settingsPath(), [&](Hostile kind) {
        startConnected();
        if (kind == Hostile::Huge) {
            EXPECT_EQ(settingsBytes(), kAllOff);
            EXPECT_TRUE(desktop.messages.empty()) << messageTexts();
            return;
        }
        act({"PXMode"});
        ASSERT_EQ(desktop.messages.size(), 1u) << messageTexts();
        EXPECT_TRUE(told(settingsPath())) << messageTexts();
        EXPECT_FALSE(QFileInfo(settingsPath()).isFile());
    });
}

// A link file named as the application: reported as a link file with a problem.
TEST_F(HostileFilesTest, LinkFile) {
    const QString path = folder.path() + QStringLiteral("/game.pxl");
    eachKindAt(path, [&](Hostile) {
        startConnected();
        app->codeset.LaunchTarget = path;
        try {
            app->launcher.StartLaunchTarget();
        } catch (const ProgramEnded&) {
        }
        ASSERT_FALSE(desktop.messages.empty());
        EXPECT_EQ(desktop.messages[0].text, QStringLiteral("There is a problem with ") + path +
                                                QStringLiteral("  Launch may not work properly"));
        EXPECT_TRUE(shell.calls.empty());
    });
}

// What a user sees of a tool-tip: Qt shows one that looks like markup as rich text.
QString shownText(const QString& toolTip) {
    QTextDocument document;
    if (Qt::mightBeRichText(toolTip))
        document.setHtml(toolTip);
    else
        document.setPlainText(toolTip);
    return document.toPlainText();
}

// A codeset's name and application are shown as the text they are: no picture is loaded, nothing
// turns bold, nothing is left out.
TEST_F(HostileFilesTest, MarkupInNamesAndTargetsIsShownAsText) {
    Codeset codeset;
    codeset.CodesetName = QStringLiteral("<img src=/nonexistent/probe.png><b>BOLD</b> &amp;");
    codeset.LaunchTarget = QStringLiteral("/games/<i>run</i>  &lt;it&gt;.sh");
    const codesetfile::SerializeResult file = codesetfile::serialize(codeset);
    ASSERT_TRUE(file.ok());
    QFile written(folder.configPath() + QStringLiteral("C.pxz"));
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write(*file.bytes);
    written.close();

    startConnected();
    EXPECT_EQ(shownText(app->window.imgPS[2]->toolTip()), codeset.CodesetName);
    EXPECT_EQ(shownText(app->window.imgPS[0]->toolTip()), QStringLiteral("ARCADE EMULATOR"));
    act({"select C"});
    EXPECT_EQ(app->window.lbl_CSelect->text(), QStringLiteral("C"));
    EXPECT_EQ(shownText(app->window.imgLaunch->toolTip()), codeset.LaunchTarget);
    EXPECT_TRUE(desktop.messages.empty()) << messageTexts();
}

}  // namespace
}  // namespace pallix::test
