#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "UploaderProcess.h"

namespace pallix::test {
namespace {

using namespace std::chrono_literals;

// The real program, with arguments beginning with "--", on a machine without a display and
// against the simulated encoder: it never opens a window and never talks to the device, even when
// a path holds what the window's switches look for ("/a" is /A, "/p" is /P).
TEST(ToolProcess, RunsWithoutADisplayAndNeverUploads) {
    UploaderProcess program;
    QProcessEnvironment& env = program.environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QTemporaryDir runtime;  // private, so that Qt has nothing to say about it
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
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

}  // namespace
}  // namespace pallix::test
