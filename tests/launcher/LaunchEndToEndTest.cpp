#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "AppFixture.h"
#include "FolderRecorder.h"

namespace pallix::test {
namespace {

// The whole program with the real starter of this platform: the Launch button uploads the
// codeset, starts its application (a small script, named through a link file) and ends.
class LaunchEndToEndTest : public AppFixture {
protected:
    void TearDown() override {
        QDir::setCurrent(startFolder);
        AppFixture::TearDown();
    }

    std::unique_ptr<Shell> realShell = makeShell();
    QTemporaryDir tmp;
    QString startFolder = QDir::currentPath();
};

TEST_F(LaunchEndToEndTest, LaunchButtonUploadsStartsTheTargetAndEnds) {
    // The application: a script in a folder with a space, writing its working folder.
    const QString gameFolder = tmp.path() + QStringLiteral("/front end/");
    const QString program = gameFolder + QStringLiteral("start game.sh");
    const QString ran = tmp.path() + QStringLiteral("/ran");
    ASSERT_TRUE(writeFolderRecorder(program, ran));
    {
        QFile link(tmp.path() + QStringLiteral("/game.pxl"));
        ASSERT_TRUE(link.open(QIODevice::WriteOnly));
        link.write("\"" + program.toUtf8() + "\"\r\n");
    }

    shell.forwardTo = realShell.get();
    ASSERT_FALSE(startAndActivate());
    ASSERT_EQ(app->window.status(), status::kReady);
    // Letter A chosen, its application the link file (as the editor would have saved it).
    click(app->window.imgPS[0]);
    ASSERT_EQ(app->codeset.CurrentSet, "A");
    app->codeset.LaunchTarget = tmp.path() + QStringLiteral("/game.pxl");
    app->window.img_LaunchDark->hide();
    app->launch.LaunchAfterUpload = 0;
    app->CustomMode = 0;

    EXPECT_THROW(app->launcher.imgLaunch_Click(), ProgramEnded);

    // Uploaded in custom mode, released, then started.
    EXPECT_EQ(encoder->uploadsCompleted(), 1);
    EXPECT_EQ(encoder->mode(), 1);
    EXPECT_EQ(encoder->received().back(), 0xFE);
    EXPECT_EQ(desktop.ends, 1);
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_EQ(app->launch.LaunchDir, gameFolder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(ran).size() > 0; }, 30000));
    QFile written(ran);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()).trimmed(), QDir(gameFolder).canonicalPath());
    // The default codeset keeps the link file, not what it names.
    QFile saved(folder.configPath() + "default.pxz");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("game.pxl\"\r\n"));
}

}  // namespace
}  // namespace pallix::test
