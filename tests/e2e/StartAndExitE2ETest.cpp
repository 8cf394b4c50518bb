#include <gtest/gtest.h>

#include "UploaderProcess.h"

namespace pallix::test {
namespace {

using namespace std::chrono_literals;

// The real program under an X server: the simulated encoder types its replies through the X
// server, start-up reaches "Pallix Ready" (two identify bytes, the first failing on "F12", then
// the release), and the exit image releases the device again and ends the program.
TEST(StartAndExit, ReachesReadyAndEndsThroughTheExitImage) {
    UploaderProcess uploader;
    uploader.start();
    ASSERT_TRUE(uploader.waitForLogEnding({"rx FE", "tx ok"}, 60s)) << uploader.log().join('\n');
    // On a loaded machine an answer can miss the identify wait, and start-up then tries once more.
    const QStringList startUp = uploader.log();
    ASSERT_GE(startUp.size(), 6) << startUp.join('\n').toStdString();
    for (qsizetype i = 0; i + 2 < startUp.size(); i += 2)
        EXPECT_EQ(startUp.mid(i, 2), (QStringList{"rx FF", "tx pxl"})) << i;
    EXPECT_EQ(startUp.last(2), (QStringList{"rx FE", "tx ok"}));

    uploader.click(508 + 59, 396 + 21);  // the exit image
    ASSERT_TRUE(uploader.waitForExit(30s)) << uploader.log().join('\n');
    EXPECT_EQ(uploader.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(uploader.exitCode(), 0);
    const QStringList log = uploader.log();
    EXPECT_EQ(log.mid(startUp.size()), (QStringList{"rx FE", "tx ok"}));
}

}  // namespace
}  // namespace pallix::test
