#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "DesktopLaunch.h"
#include "UploaderProcess.h"

namespace pallix::test {
namespace {

using namespace std::chrono_literals;

const QString kEntryFile = QStringLiteral("Pallix Uploader 3.0.desktop");
// The window of the simulated encoder, which the test's uploader shows beside its own.
const QString kSimulatorPanel = QStringLiteral("Simulated control panel");

// The log-on start, end to end: a first run of the program registers it through its switches,
// and the command of the entry it wrote runs the way the desktop runs it at log-on.
class AutoUploadE2ETest : public ::testing::Test {
protected:
    QString autostart() const { return uploader.folder() + QStringLiteral("/xdg/autostart"); }
    QString entryFile() const { return autostart() + u'/' + kEntryFile; }

    // The first run, on the X server of the test: chooses codeset C and switches the default set
    // on (and stealth, when asked), then ends through the exit image.
    void registerDefaultSetC(bool stealth) {
        QDir().mkpath(uploader.folder() + QStringLiteral("/xdg"));
        uploader.start();
        ASSERT_TRUE(uploader.waitForLogEnding({"rx FE", "tx ok"}, 60s))
            << uploader.log().join('\n');
        uploader.click(448 + 21, 60 + 21);   // letter C
        uploader.click(331 + 67, 414 + 10);  // the default-set switch
        ASSERT_TRUE(waitFor([&] { return QFile::exists(entryFile()); }, 30s));
        if (stealth) {
            uploader.click(330 + 67, 368 + 10);  // the stealth switch
            ASSERT_TRUE(waitFor([&] { return contents(entryFile()).contains("/S"); }, 30s))
                << contents(entryFile()).toStdString();
        }
        uploader.click(508 + 59, 396 + 21);  // the exit image
        ASSERT_TRUE(uploader.waitForExit(30s)) << uploader.log().join('\n');
        firstRun = uploader.log().size();
    }

    // The program and arguments of the entry's Exec line, unescaped as a desktop reads them.
    QStringList entryCommand() {
        QString problem;
        const std::optional<QStringList> argv = execArguments(entryFile(), &problem);
        EXPECT_TRUE(argv) << problem.toStdString();
        return argv.value_or(QStringList());
    }

    // Runs the command as the desktop does at log-on: no shell, in the user's home folder.
    void startLogOn(QProcess& logOn, const QStringList& argv) {
        logOn.setProcessEnvironment(uploader.environment());
        logOn.setWorkingDirectory(QDir::homePath());
        logOn.setProcessChannelMode(QProcess::MergedChannels);
        logOn.start(argv.front(), argv.mid(1));
        ASSERT_TRUE(logOn.waitForStarted(10000)) << logOn.errorString().toStdString();
    }

    // What the device receives from a log-on start that uploads codeset C: start-up's handshake
    // (whose first attempt meets the reply field's design text), the upload between its two
    // handshakes with its release, and the automatic upload's own release.
    QStringList autoUploadOfC() const {
        return QStringList{"rx FF", "tx pxl", "rx FF", "tx pxl", "rx FF", "tx pxl"} +
               autoUploadAfterHandshake(uploader.configPath() + "C.pxz");
    }

    void expectUploadedC(QProcess& logOn) {
        ASSERT_TRUE(logOn.state() == QProcess::NotRunning || logOn.waitForFinished(120000))
            << "the log-on start did not end by itself\n"
            << uploader.log().join('\n').toStdString();
        EXPECT_EQ(logOn.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(logOn.exitCode(), 0) << logOn.readAll().toStdString();
        EXPECT_EQ(withoutRepeatedPasses(uploader.log().mid(firstRun)), autoUploadOfC());
        EXPECT_EQ(contents(uploader.configPath() + "default.pxz"),
                  contents(uploader.configPath() + "C.pxz"));
    }

    UploaderProcess uploader;
    qsizetype firstRun = 0;
};

TEST_F(AutoUploadE2ETest, TheDefaultSetsEntryUploadsCodesetCAndEnds) {
    registerDefaultSetC(false);
    const QStringList argv = entryCommand();
    ASSERT_EQ(argv, (QStringList{uploader.folder() + "/pallix-uploader", "/P", "C", "/A", "/L"}));
    ASSERT_FALSE(QFile::exists(uploader.configPath() + "default.pxz"));

    QProcess logOn;
    startLogOn(logOn, argv);
    expectUploadedC(logOn);
}

TEST_F(AutoUploadE2ETest, WithStealthTheUploadIsSilent) {
    registerDefaultSetC(true);
    const QStringList argv = entryCommand();
    ASSERT_EQ(argv,
              (QStringList{uploader.folder() + "/pallix-uploader", "/P", "C", "/A", "/L", "/S"}));

    // Silent: once start-up has read the command line, the program's only window is the smallest
    // one, in the corner of the screen, until it ends: no window of normal size, no message box.
    QProcess logOn;
    startLogOn(logOn, argv);
    const QString pid = QString::number(logOn.processId());
    const QString smallest = QStringLiteral("X=0\nY=0\nWIDTH=1\nHEIGHT=1\n");
    bool silent = false;
    QStringList shownAfter;
    const auto look = [&] {
        if (logOn.waitForFinished(20)) return true;
        const QStringList ids = run(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--pid"), pid})
                                    .split(u'\n', Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            const QString geometry =
                run(QStringLiteral("xdotool"),
                    {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
            const QString name =
                run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed();
            // The simulated encoder's panel stands in for the device, outside the uploader.
            if (!geometry.contains(QStringLiteral("WIDTH")) || name == kSimulatorPanel)
                continue;  // gone meanwhile, or the device's
            if (geometry.contains(smallest))
                silent = true;
            else if (silent)
                shownAfter << name + u'\n' + geometry;
        }
        return false;
    };
    waitFor(look, 120s);
    EXPECT_TRUE(silent) << "the program's window was never the smallest one in the corner";
    EXPECT_EQ(shownAfter, QStringList()) << "windows shown beside the smallest one";
    expectUploadedC(logOn);
}

// The silent window itself, held on screen by the message of a start that finds no device: the
// smallest window, in the top-left corner of the screen.
TEST_F(AutoUploadE2ETest, TheSilentWindowIsTheSmallestInTheCorner) {
    uploader.environment().insert(QStringLiteral("PALLIX_SIM_FAULT"), QStringLiteral("no-device"));
    QProcess logOn;
    startLogOn(logOn, {uploader.folder() + "/pallix-uploader", "/P", "C", "/A", "/L", "/S"});

    QString geometry;
    const bool found = waitFor(
        [&] {
            const QStringList ids =
                run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), QStringLiteral("^Pallix Uploader 3.0$")})
                    .split(u'\n', Qt::SkipEmptyParts);
            for (const QString& id : ids) {
                geometry = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                           QStringLiteral("--shell"), id});
                if (geometry.contains(QStringLiteral("X=0\nY=0\nWIDTH=1\nHEIGHT=1\n"))) return true;
            }
            return false;
        },
        30s);
    EXPECT_TRUE(found) << geometry.toStdString();
    logOn.kill();
    logOn.waitForFinished(10000);
}

}  // namespace
}  // namespace pallix::test
