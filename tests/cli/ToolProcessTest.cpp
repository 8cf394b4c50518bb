#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>

#include "UploaderProcess.h"

namespace pallix::test {
namespace {

using namespace std::chrono_literals;

// No display for the program, and no desktop session: no runtime folder either, which Qt would
// note on standard error if the command line let it.
void withoutDisplay(UploaderProcess& program) {
    QProcessEnvironment& env = program.environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
}

// The real program, with arguments beginning with "--", on a machine without a display and
// against the simulated encoder: it never opens a window and never talks to the device, even when
// a path holds what the window's switches look for ("/a" is /A, "/p" is /P).
TEST(ToolProcess, RunsWithoutADisplayAndNeverUploads) {
    UploaderProcess program;
    withoutDisplay(program);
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

// Past the file-size limit a write fails with a message and exit code 2, and the old file stays:
// the system's file-size signal does not end the program in the middle of it. The program sets
// that up itself: the test leaves the signal as it is, and the limit is the test's only while
// the program starts.
TEST(ToolProcess, AFileSizeLimitFailsTheWriteWithAMessage) {
    UploaderProcess program;
    withoutDisplay(program);
    const QString target = program.folder() + QStringLiteral("/legend.pdf");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 2048;  // far less than any legend
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    program.start({QStringLiteral("--legend"), QStringLiteral("A"), target});
    setrlimit(RLIMIT_FSIZE, &previous);

    ASSERT_TRUE(program.waitForExit(30s));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.output().toStdString();
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(program.output().contains(target)) << program.output().toStdString();
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(QDir(program.folder()).entryList({QStringLiteral("legend.pdf*")}, QDir::Files),
              QStringList{QStringLiteral("legend.pdf")});
}

}  // namespace
}  // namespace pallix::test
