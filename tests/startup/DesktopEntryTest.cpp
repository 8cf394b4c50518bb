#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "DesktopLaunch.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "platform/DesktopEntry.h"
#include "platform/XdgAutostartRegistry.h"
#include "startup/modAddtoStartUp.h"

namespace pallix::test {
namespace {

using desktopentry::execValue;
using desktopentry::splitCommandLine;

// A quoted program path ends at the next quote and takes no escapes. Elsewhere a backslash is
// literal unless it comes before a quote, and a doubled quote inside quotes yields one quote. In
// `prog a\\"b c"` the two backslashes before the quote become one, and the quote opens `b c`,
// giving `a\b c`. An unclosed quote takes the rest of the line, and a blank line yields no
// arguments.
TEST(SplitCommandLine, FollowsTheRulesOfWindowsCommandLines) {
    const struct {
        QString line;
        QStringList argv;
    } cases[] = {
        {QStringLiteral("/opt/p/prog /P C /A /L /S"), {"/opt/p/prog", "/P", "C", "/A", "/L", "/S"}},
        {QStringLiteral("\"/home/a b/prog\" /A"), {"/home/a b/prog", "/A"}},
        {QStringLiteral("\"/x\\y\\\" /A"), {"/x\\y\\", "/A"}},  // no escapes in the program
        {QStringLiteral("  prog  \t a   b  "), {"prog", "a", "b"}},
        {QStringLiteral("prog \"a b\" c"), {"prog", "a b", "c"}},
        {QStringLiteral("prog a\\b \\\\x"), {"prog", "a\\b", "\\\\x"}},
        {QStringLiteral("prog a\\\"b"), {"prog", "a\"b"}},
        {QStringLiteral("prog a\\\\\"b c\""), {"prog", "a\\b c"}},
        {QStringLiteral("prog \"a\"\"b\""), {"prog", "a\"b"}},
        {QStringLiteral("prog \"\" x"), {"prog", "", "x"}},
        {QStringLiteral("prog \"open"), {"prog", "open"}},
        {QStringLiteral("   "), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.argv) << c.line.toStdString();
}

// Any reserved character causes the argument to be quoted. Inside the quotes, a backslash, `$`,
// backtick or `"` gets a backslash, and the whole value is then escaped again at the string level.
// So `a\b` becomes `"a\\\\b"` in the file, and a tab becomes `\t`. A percent sign is doubled, an
// empty argument becomes `""`, and non-ASCII text is left as it is.
TEST(ExecValue, QuotesWhatTheRulesReserveAndEscapesTheRest) {
    const struct {
        QStringList argv;
        QString exec;
    } cases[] = {
        {{"/opt/p/prog", "/P", "C", "/A", "/L", "/S"}, "/opt/p/prog /P C /A /L /S"},
        {{"/home/a b/prog", "/A"}, "\"/home/a b/prog\" /A"},
        {{"/p", "100%"}, "/p 100%%"},
        {{"/p", "a\\b"}, "/p \"a\\\\\\\\b\""},
        {{"/p", "$HOME"}, "/p \"\\\\$HOME\""},
        {{"/p", "say \"hi\""}, "/p \"say \\\\\"hi\\\\\"\""},
        {{"/p", "`x`"}, "/p \"\\\\`x\\\\`\""},
        {{"/p", ""}, "/p \"\""},
        {{"/p", "a\tb"}, "/p \"a\\tb\""},
        {{"/p", "~", "x;y", "(z)"}, "/p \"~\" \"x;y\" \"(z)\""},
        {{"/opt/caf\u00e9/p"}, "/opt/caf\u00e9/p"},
    };
    for (const auto& c : cases) EXPECT_EQ(execValue(c.argv), c.exec) << c.exec.toStdString();
}

// Entries written for awkward commands, read back the way the desktop reads them.
class EntryRoundTrip : public ::testing::Test {
protected:
    // Creates the folder that XDG_CONFIG_HOME names for this test.
    void SetUp() override { QDir().mkpath(config()); }
    QString config() const { return dir.path() + QStringLiteral("/config"); }
    QString entryFile() const { return config() + QStringLiteral("/autostart/Test Entry.desktop"); }

    // The stand-in, copied to a folder whose name needs every kind of quoting.
    QString standIn() {
        // The folder name holds `$`, backticks, quotes, a backslash, `#`, parentheses and `~`, so
        // the program path itself must be quoted and escaped in Exec.
        const QString folder = dir.path() + QStringLiteral("/my $apps `x` 'q' \\ #1 (~)");
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/pallix-uploader");
        // Copies only when the file is missing, so later calls within a test reuse the same copy.
        if (!QFile::exists(path)) QFile::copy(QStringLiteral(PALLIX_ARGV_RECORDER), path);
        return path;
    }

    // Members initialise in declaration order: `dir` must exist before `xdg` computes config()
    // from it, and XDG_CONFIG_HOME must be set before `registry` and `startUp` are built.
    QTemporaryDir dir;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config().toUtf8()};
    XdgAutostartRegistry registry;
    modAddtoStartUp startUp{registry, ProgramFile{}};
};

TEST_F(EntryRoundTrip, TheDesktopStartsExactlyTheStoredCommand) {
    const QString program = standIn();
    const QString quoted = u'"' + program + u'"';
    const struct {
        QString command;
        QStringList argv;
    } cases[] = {
        {quoted + QStringLiteral(" /P C /A /L /S"), {program, "/P", "C", "/A", "/L", "/S"}},
        {quoted + QStringLiteral(" \"two words\" 50% $HOME `id` a\\b ~ *"),
         {program, "two words", "50%", "$HOME", "`id`", "a\\b", "~", "*"}},
        {quoted + QStringLiteral(" \"say \\\"hi\\\"\" \"\" 'single' x=1 caf\u00e9"),
         {program, "say \"hi\"", "", "'single'", "x=1", "caf\u00e9"}},
        {quoted + QStringLiteral(" \"tab\there\" #hash (p) <in >out |&;"),
         {program, "tab\there", "#hash", "(p)", "<in", ">out", "|&;"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        // Every case writes the same entry name, "Test Entry", which entryFile() points at, so
        // each check reads the entry for this case.
        ASSERT_TRUE(startUp.SetRegValue(kHKeyCurrentUser, modAddtoStartUp::kRunSubkey,
                                        QStringLiteral("Test Entry"), c.command));
        const Validation validation = validateEntry(entryFile());
        ASSERT_TRUE(validation.ran) << "desktop-file-validate is missing (scripts/setup)";
        EXPECT_TRUE(validation.valid) << validation.output.toStdString();
        QString problem;
        const std::optional<QStringList> argv = execArguments(entryFile(), &problem);
        ASSERT_TRUE(argv) << problem.toStdString();
        EXPECT_EQ(*argv, c.argv);
        // runRecorded starts the process without a shell. This shows that the parsed list is
        // exactly what a program receives.
        EXPECT_EQ(runRecorded(*argv, dir.path() + QStringLiteral("/record")), c.argv);
        bool gioRan = false;
        // This is the independent check: GLib's own Exec parsing has to agree with the expected
        // arguments too.
        const std::optional<QStringList> launched =
            launchWithGio(entryFile(), dir.path() + QStringLiteral("/gio-record"), &gioRan);
        ASSERT_TRUE(gioRan) << "gio is missing (scripts/setup installs libglib2.0-bin)";
        EXPECT_EQ(launched, c.argv);
    }
}

}  // namespace
}  // namespace pallix::test
