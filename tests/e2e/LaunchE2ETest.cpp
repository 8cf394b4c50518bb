#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "FolderRecorder.h"
#include "UploaderProcess.h"

namespace pallix::test {
namespace {

using namespace std::chrono_literals;

bool waitForFile(const QString& path, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    while (QFileInfo(path).size() == 0) {
        if (clock.elapsed() > limit.count()) return false;
        QThread::msleep(50);
    }
    return true;
}

// The real program under an X server: with letter A chosen, the Launch button uploads codeset A,
// releases the device, starts the codeset's application (a script in a folder with a space,
// which writes its working folder into a file) and ends.
TEST(Launch, LaunchButtonUploadsStartsTheApplicationAndEnds) {
    UploaderProcess uploader;
    const QString gameFolder = uploader.folder() + QStringLiteral("/my games/");
    const QString script = gameFolder + QStringLiteral("start it.sh");
    const QString ran = uploader.folder() + QStringLiteral("/ran");
    ASSERT_TRUE(writeFolderRecorder(script, ran));
    // Codeset A names the script as its application (line 2 of its file).
    const QString codeset = uploader.configPath() + QStringLiteral("A.pxz");
    QList<QByteArray> lines = contents(codeset).split('\n');
    ASSERT_GE(lines.size(), 74);
    lines[1] = "\"" + script.toUtf8() + "\"\r";
    {
        QFile file(codeset);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.join('\n'));
    }

    uploader.start();
    ASSERT_TRUE(uploader.waitForLogEnding({"rx FE", "tx ok"}, 60s)) << uploader.log().join('\n');
    const qsizetype startUp = uploader.log().size();

    uploader.click(354 + 21, 60 + 21);   // letter A
    uploader.click(372 + 62, 284 + 12);  // the Launch button
    ASSERT_TRUE(uploader.waitForExit(120s)) << uploader.log().join('\n');
    EXPECT_EQ(uploader.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(uploader.exitCode(), 0);

    // One upload in custom mode (mode byte 1), then the final handshake and the release.
    const QStringList log = withoutRepeatedPasses(uploader.log().mid(startUp));
    ASSERT_EQ(log.size(), 2 + 2 * 73 + 4) << log.join('\n');
    EXPECT_EQ(log.mid(log.size() - 6),
              (QStringList{"rx 01", "tx ok", "rx FF", "tx pxl", "rx FE", "tx ok"}));

    ASSERT_TRUE(waitForFile(ran, 30s));
    EXPECT_EQ(QString::fromUtf8(contents(ran)).trimmed(), QDir(gameFolder).canonicalPath());
}

}  // namespace
}  // namespace pallix::test
