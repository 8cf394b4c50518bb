#include <gtest/gtest.h>

#include <QFile>

#include "UploaderProcess.h"

namespace pallix::test {
namespace {

using namespace std::chrono_literals;

// The real program under an X server: a click on letter A and one on the upload button program
// the simulated encoder, which types every acknowledgement through the X server.
TEST(Upload, ALetterAndTheUploadButtonProgramTheDevice) {
    UploaderProcess uploader;
    uploader.start();
    ASSERT_TRUE(uploader.waitForLogEnding({"rx FE", "tx ok"}, 60s)) << uploader.log().join('\n');
    const qsizetype startUp = uploader.log().size();

    uploader.click(354 + 21, 60 + 21);   // letter A
    uploader.click(369 + 64, 252 + 11);  // the upload button
    ASSERT_TRUE(uploader.waitForLog(
        [&](const QStringList& log) {
            const QStringList upload = withoutRepeatedPasses(log.mid(startUp));
            return upload.size() >= 2 + 2 * 73 + 4 && upload.last() == QStringLiteral("tx ok");
        },
        120s))
        << uploader.log().join('\n');

    ASSERT_EQ(keyPositions(uploader.configPath() + "A.pxz").size(), 72);
    EXPECT_EQ(withoutRepeatedPasses(uploader.log().mid(startUp)),
              uploadFromWindow(uploader.configPath() + "A.pxz"));

    // The uploaded codeset became the default codeset, byte for byte.
    ASSERT_TRUE(uploader.waitForLog(
        [&](const QStringList&) { return QFile::exists(uploader.configPath() + "default.pxz"); },
        10s));
    EXPECT_EQ(contents(uploader.configPath() + "default.pxz"),
              contents(uploader.configPath() + "A.pxz"));
}

}  // namespace
}  // namespace pallix::test
