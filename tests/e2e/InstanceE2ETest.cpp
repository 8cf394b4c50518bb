#include <gtest/gtest.h>

#include <QThread>

#include "UploaderProcess.h"

namespace pallix::test {
namespace {

using namespace std::chrono_literals;

// Two starts of the real program by one user, against the simulated encoder: the second shares
// the first's runtime folder and the encoder's log, as a second start of the same user does.
class InstanceE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        first.start();
        ASSERT_TRUE(first.waitForLogEnding({"rx FE", "tx ok"}, 60s)) << first.log().join('\n');
        startUp = first.log();
        second.environment().insert(QStringLiteral("XDG_RUNTIME_DIR"), first.runtimeFolder());
        second.environment().insert(QStringLiteral("PALLIX_SIM_LOG"), first.logPath());
    }

    // How many of the root window's children lie above a window (xwininfo lists them from the
    // top); -1 when it is not one of them.
    static qsizetype depth(const QString& window) {
        qsizetype place = 0;
        for (const QString& line :
             run(QStringLiteral("xwininfo"), {"-root", "-children"}).split(u'\n')) {
            const QString id = line.trimmed().section(u' ', 0, 0);
            if (!id.startsWith(QStringLiteral("0x"))) continue;
            if (QString::number(id.toULongLong(nullptr, 16)) == window) return place;
            ++place;
        }
        return -1;
    }

    UploaderProcess first;
    UploaderProcess second;
    QStringList startUp;
};

// A second start brings the running window to the front and ends, sending nothing; the first
// goes on as before.
TEST_F(InstanceE2ETest, ASecondStartBringsTheRunningWindowForwardAndEnds) {
    const QString window = first.windowId();
    const QString panel = first.windowId(QStringLiteral("Simulated control panel"));
    ASSERT_FALSE(window.isEmpty());
    ASSERT_FALSE(panel.isEmpty());
    ASSERT_GE(depth(window), 0);
    ASSERT_GE(depth(panel), 0);
    // The panel goes on top of the main window, as another program's window would.
    run(QStringLiteral("xdotool"), {"windowraise", panel});
    ASSERT_TRUE(waitFor([&] { return depth(panel) < depth(window); }, 10s));

    second.start();
    ASSERT_TRUE(second.waitForExit(30s)) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.output().toStdString();
    EXPECT_TRUE(waitFor([&] { return depth(window) < depth(panel); }, 10s))
        << "the running window was not brought to the front";
    EXPECT_EQ(first.log(), startUp);

    first.click(508 + 59, 396 + 21);  // the exit image
    ASSERT_TRUE(first.waitForExit(30s));
    EXPECT_EQ(first.log().mid(startUp.size()), (QStringList{"rx FE", "tx ok"}));
}

// An automatic upload started while the user's uploader runs waits, sending nothing, until that
// one has ended, and then uploads.
TEST_F(InstanceE2ETest, AnAutomaticUploadWaitsForTheRunningOneAndThenUploads) {
    second.start({QStringLiteral("/P"), QStringLiteral("A"), QStringLiteral("/A")});
    EXPECT_FALSE(second.waitForExit(3s)) << second.output().toStdString();
    EXPECT_EQ(first.log(), startUp);

    first.click(508 + 59, 396 + 21);  // the exit image
    ASSERT_TRUE(first.waitForExit(30s));
    ASSERT_TRUE(second.waitForExit(120s)) << "the automatic upload did not end by itself\n"
                                          << first.log().join('\n').toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.output().toStdString();

    // The first one's release, then the automatic upload of A: start-up's handshake (whose first
    // attempt meets the reply field's design text), then the upload.
    const QStringList expected =
        QStringList{"rx FE", "tx ok", "rx FF", "tx pxl", "rx FF", "tx pxl", "rx FF", "tx pxl"} +
        autoUploadAfterHandshake(second.configPath() + "A.pxz");
    EXPECT_EQ(withoutRepeatedPasses(first.log().mid(startUp.size())), expected);
    EXPECT_EQ(contents(second.configPath() + "default.pxz"),
              contents(second.configPath() + "A.pxz"));
}

}  // namespace
}  // namespace pallix::test
