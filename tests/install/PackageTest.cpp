#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "InstalledFiles.h"
#include "QtPrinters.h"
#include "platform/GrantSteps.h"
#include "platform/PortWire.h"

namespace pallix::test {
namespace {

// The Debian package that `cpack -G DEB` makes of this build, made once into a folder of the
// tests'.
class PackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
        if (dpkgDeb.isEmpty()) return;
        tmp = new QTemporaryDir;
        cpackRan = runProgram(
            QStringLiteral(PALLIX_CPACK),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), tmp->path(),
             QStringLiteral("--config"), QStringLiteral(PALLIX_BUILD_DIR "/CPackConfig.cmake")},
            &cpackOutput);
        const QStringList packages = QDir(tmp->path()).entryList({QStringLiteral("*.deb")});
        if (packages.size() == 1) package = tmp->filePath(packages.front());
    }
    static void TearDownTestSuite() {
        delete tmp;
        tmp = nullptr;
    }
    void SetUp() override {
        if (dpkgDeb.isEmpty()) GTEST_SKIP() << "dpkg-deb is not installed";
        ASSERT_EQ(cpackRan, 0) << cpackOutput;
        ASSERT_FALSE(package.isEmpty()) << "cpack made no single package:\n" << cpackOutput;
    }

    QString dpkg(const QStringList& arguments) {
        QString output;
        EXPECT_EQ(runProgram(dpkgDeb, arguments, &output), 0) << output;
        return output;
    }

    static inline QString dpkgDeb;
    static inline QTemporaryDir* tmp = nullptr;
    static inline int cpackRan = -1;
    static inline QString cpackOutput;
    static inline QString package;
};

// The package holds exactly what an install under /usr holds: no tests, no build tools.
TEST_F(PackageTest, HoldsTheInstalledFilesUnderUsr) {
    QStringList files;
    const QString listing = dpkg({QStringLiteral("--contents"), package});
    for (const QString& line : listing.split(u'\n')) {
        if (!line.startsWith(u'-') && !line.startsWith(u'l')) continue;  // files and links
        const qsizetype name = line.indexOf(QStringLiteral(" ./"));
        files << line.mid(name + 3);
    }
    files.sort();
    // Nothing is set-user-ID or set-group-ID, and the helper gets its owner, mode and right only
    // at install time.
    EXPECT_FALSE(listing.contains(
        QRegularExpression(QStringLiteral("^\\S*[sS]"), QRegularExpression::MultilineOption)))
        << listing;
    if (PALLIX_HAS_PORT_HELPER) {
        EXPECT_TRUE(listing.contains(QRegularExpression(
            QStringLiteral("^-rwxr-xr-x root/root .* \\./usr/" PALLIX_INSTALL_LIBEXECDIR
                           "/pallix-uploader/pallix-port$"),
            QRegularExpression::MultilineOption)))
            << listing;
    }
    QStringList expected;
    for (const QString& file : expectedInstalledFiles()) expected << QStringLiteral("usr/") + file;
    EXPECT_EQ(files, expected);
}

TEST_F(PackageTest, DependsOnTheLibrariesItIsLinkedWith) {
    const QString depends = dpkg({QStringLiteral("--field"), package, QStringLiteral("Depends")});
    QStringList libraries{QStringLiteral("libqt6widgets6"), QStringLiteral("libqt6gui6"),
                          QStringLiteral("libqt6core6"), QStringLiteral("libc6")};
    // logind's library, with which the port helper asks who sits at the machine.
    if (PALLIX_HAS_PORT_HELPER) libraries << QStringLiteral("libsystemd0");
    for (const QString& library : libraries)
        EXPECT_TRUE(depends.contains(library)) << library << " in " << depends;
}

// What the windows are drawn with: the font their layout is measured in, either of Debian's two
// packages of it, and Qt's Wayland plugin, without which a Wayland desktop gets the program only
// through Xwayland, scaled up and blurred.
TEST_F(PackageTest, BringsTheFontAndRecommendsTheWaylandPlugin) {
    const auto relations = [&](const char* field) {
        return dpkg({QStringLiteral("--field"), package, QLatin1String(field)})
            .trimmed()
            .split(QRegularExpression(QStringLiteral(",\\s*")));
    };
    EXPECT_TRUE(
        relations("Depends").contains(QStringLiteral("fonts-liberation2 | fonts-liberation")))
        << relations("Depends").join(u',').toStdString();
    EXPECT_TRUE(relations("Recommends").contains(QStringLiteral("qt6-wayland")))
        << relations("Recommends").join(u',').toStdString();
}

// The package's maintainer script `name`, read from its control area; empty when it has none.
QString controlScript(const QString& folder, const char* name) {
    QFile file(folder + u'/' + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    EXPECT_TRUE(file.permissions() & QFileDevice::ExeOwner) << name;
    return QString::fromUtf8(file.readAll());
}

const QString kHelperLine =
    QStringLiteral("helper=\"/usr/" PALLIX_INSTALL_LIBEXECDIR "/pallix-uploader/pallix-port\"");

// Runs a maintainer script with `arguments` against stand-ins for the system's commands, each of
// which records its call and answers with the exit code that `exits` gives it (for the command,
// or for the command with its first argument); a command missing from `exits` is not there at
// all. The helper it acts on is a file of the test's; with `otherRoot`, the script installs into
// another root (DPKG_ROOT), where the helper is, and which calls and messages name as ROOT.
struct ScriptRun {
    int exitCode = -1;
    QStringList calls;
    QString errors;
};
ScriptRun runScript(const QString& script, const QStringList& arguments,
                    const QMap<QString, int>& exits, bool otherRoot) {
    QTemporaryDir dir;
    const QString helper = dir.filePath(QStringLiteral("pallix-port"));
    const QString root = otherRoot ? dir.filePath(QStringLiteral("root")) : QString();
    QDir().mkpath(root + dir.path());
    QFile(root + helper).open(QIODevice::WriteOnly);
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString log = dir.filePath(QStringLiteral("calls"));
    // A key "command" gives the command's exit code; "command option" the code for that first
    // argument.
    QMap<QString, QString> answers;
    for (auto it = exits.begin(); it != exits.end(); ++it) {
        const QString command = it.key().section(u' ', 0, 0);
        const QString option = it.key().section(u' ', 1);
        answers[command] += QStringLiteral("  %1) exit %2 ;;\n")
                                .arg(option.isEmpty() ? QStringLiteral("*") : option)
                                .arg(it.value());
    }
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        QFile stub(bin + u'/' + it.key());
        stub.open(QIODevice::WriteOnly);
        // The specific answers come before the catch-all, which sorts last.
        QStringList cases = it.value().split(u'\n', Qt::SkipEmptyParts);
        std::stable_partition(cases.begin(), cases.end(), [](const QString& line) {
            return !line.startsWith(QStringLiteral("  *"));
        });
        stub.write(
            QStringLiteral("#!/bin/sh\necho \"${0##*/} $*\" >> '%1'\ncase \"$1\" in\n%2\nesac\n")
                .arg(log, cases.join(u'\n'))
                .toUtf8());
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    QString text = script;
    text.replace(kHelperLine, QStringLiteral("helper=\"%1\"").arg(helper));
    QProcess shell;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), bin);
    if (otherRoot) environment.insert(QStringLiteral("DPKG_ROOT"), root);
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/sh"),
                QStringList{QStringLiteral("-c"), text, QStringLiteral("script")} + arguments);
    ScriptRun run;
    if (!shell.waitForFinished(30000)) return run;
    const auto named = [&](QString said) {
        said.replace(helper, QStringLiteral("HELPER"));
        return otherRoot ? said.replace(root, QStringLiteral("ROOT")) : said;
    };
    run.exitCode = shell.exitCode();
    run.errors = named(QString::fromUtf8(shell.readAllStandardError()));
    QFile calls(log);
    if (calls.open(QIODevice::ReadOnly))
        run.calls = named(QString::fromUtf8(calls.readAll())).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

// Where the port helper is packaged, installing the package makes the group, lets root and the
// group alone run the helper (through dpkg, which keeps the owner and mode on upgrades) and then
// gives it, and nothing else, its right; purging it forgets the owner and mode.
TEST_F(PackageTest, OnlyThePortHelperIsGivenARightAndOnlyForItsGroup) {
    const QString control = tmp->filePath(QStringLiteral("control"));
    dpkg({QStringLiteral("--control"), package, control});
    const QString postinst = controlScript(control, "postinst");
    const QString postrm = controlScript(control, "postrm");
    if (!PALLIX_HAS_PORT_HELPER) {
        EXPECT_TRUE(postinst.isEmpty()) << "without a helper nothing is given a right";
        return;
    }
    for (const QString& script : {postinst, postrm}) {
        EXPECT_TRUE(script.contains(kHelperLine)) << script;
        EXPECT_FALSE(script.contains(QStringLiteral("bin/pallix-uploader"))) << script;
    }
    const QString group = QString::fromLatin1(portwire::kPortGroup);
    EXPECT_TRUE(postinst.contains(QStringLiteral("group=\"%1\"").arg(group))) << postinst;
    EXPECT_TRUE(dpkg({QStringLiteral("--field"), package, QStringLiteral("Depends")})
                    .contains(QStringLiteral("adduser")));

    const QString setcap = QStringLiteral("setcap cap_dac_read_search,cap_sys_rawio+ep HELPER");
    const QString add =
        QStringLiteral("dpkg-statoverride --update --add root %1 0750 HELPER").arg(group);
    const QString lookUp = QStringLiteral("getent group ") + group;
    const QString listed = QStringLiteral("dpkg-statoverride --list HELPER");
    struct Case {
        const char* name;
        const QString& script;
        QStringList arguments;
        QMap<QString, int> exits;
        QStringList calls;
        QString says;            // part of standard error, or empty for none
        bool otherRoot = false;  // installs into another root (DPKG_ROOT)
    };
    const QMap<QString, int> fresh{{QStringLiteral("getent"), 2},
                                   {QStringLiteral("addgroup"), 0},
                                   {QStringLiteral("dpkg-statoverride"), 0},
                                   {QStringLiteral("dpkg-statoverride --list"), 1},
                                   {QStringLiteral("setcap"), 0},
                                   {QStringLiteral("systemd-tmpfiles"), 0}};
    QMap<QString, int> upgrade = fresh;
    upgrade[QStringLiteral("getent")] = 0;
    upgrade[QStringLiteral("dpkg-statoverride --list")] = 0;
    QMap<QString, int> noSetcap = upgrade;
    noSetcap.remove(QStringLiteral("setcap"));
    QMap<QString, int> setcapFails = upgrade;
    setcapFails[QStringLiteral("setcap")] = 1;
    QMap<QString, int> noSystemd = fresh;
    noSystemd.remove(QStringLiteral("systemd-tmpfiles"));
    noSystemd[QStringLiteral("getent")] = 0;
    // The machine's lock file is made at once, not only from the next boot on.
    const QString lockFile = QStringLiteral("systemd-tmpfiles --create pallix-uploader.conf");
    // Into another root: the group is made there (groupadd ends with 9 where it is there), the
    // helper's owner and right are left to the installed system with the commands that give
    // them, and the host is not touched.
    const QString groupInRoot = QStringLiteral("groupadd --system --prefix ROOT ") + group;
    const QString lockFileInRoot =
        QStringLiteral("systemd-tmpfiles --root=ROOT --create pallix-uploader.conf");
    QMap<QString, int> freshRoot = fresh;
    freshRoot[QStringLiteral("groupadd")] = 0;
    QMap<QString, int> upgradeRoot = upgrade;
    upgradeRoot[QStringLiteral("groupadd")] = 9;
    QMap<QString, int> noGroupaddRoot = freshRoot;
    noGroupaddRoot.remove(QStringLiteral("groupadd"));
    const QString ownerInRoot =
        QStringLiteral("    dpkg-statoverride --update --add root %1 0750 HELPER\n").arg(group);
    const QString setcapInRoot =
        QStringLiteral("    setcap cap_dac_read_search,cap_sys_rawio+ep HELPER\n");
    const std::vector<Case> cases{
        {"first install",
         postinst,
         {QStringLiteral("configure")},
         fresh,
         {lookUp, QStringLiteral("addgroup --system ") + group, listed, add, setcap, lockFile},
         QStringLiteral("sudo adduser USER ") + group},
        {"upgrade: the group and the mode are there",
         postinst,
         {QStringLiteral("configure"), QStringLiteral("3.0")},
         upgrade,
         {lookUp, listed, setcap, lockFile},
         {}},
        {"no systemd: no lock file",
         postinst,
         {QStringLiteral("configure")},
         noSystemd,
         {lookUp, listed, add, setcap},
         {}},
        {"no setcap",
         postinst,
         {QStringLiteral("configure")},
         noSetcap,
         {lookUp, listed, lockFile},
         QStringLiteral("sudo setcap cap_dac_read_search,cap_sys_rawio+ep")},
        {"setcap refused",
         postinst,
         {QStringLiteral("configure")},
         setcapFails,
         {lookUp, listed, setcap, lockFile},
         QStringLiteral("could not be given its right")},
        {"an aborted upgrade", postinst, {QStringLiteral("abort-upgrade")}, fresh, {}, {}},
        {"first install into another root",
         postinst,
         {QStringLiteral("configure")},
         freshRoot,
         {groupInRoot, listed, lockFileInRoot},
         QStringLiteral("run as root\n") + ownerInRoot + setcapInRoot,
         true},
        {"upgrade in another root",
         postinst,
         {QStringLiteral("configure"), QStringLiteral("3.0")},
         upgradeRoot,
         {groupInRoot, listed, lockFileInRoot},
         QStringLiteral("run as root\n") + setcapInRoot,
         true},
        {"another root, without groupadd",
         postinst,
         {QStringLiteral("configure")},
         noGroupaddRoot,
         {listed, lockFileInRoot},
         QStringLiteral("    addgroup --system ") + group + u'\n' + ownerInRoot + setcapInRoot,
         true},

        {"purge",
         postrm,
         {QStringLiteral("purge")},
         upgrade,
         {listed, QStringLiteral("dpkg-statoverride --remove HELPER")},
         {}},
        {"purge without the mode", postrm, {QStringLiteral("purge")}, fresh, {listed}, {}},
        {"remove", postrm, {QStringLiteral("remove")}, upgrade, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptRun run = runScript(c.script, c.arguments, c.exits, c.otherRoot);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.calls, c.calls);
        if (c.says.isEmpty())
            EXPECT_EQ(run.errors, QString());
        else
            EXPECT_TRUE(run.errors.contains(c.says)) << run.errors;
    }
}

// Debian's lintian accepts the package: no error and no warning, and none of its hardening tags
// (which it gives as information) for the port helper, nor for the program where the build is
// optimised, as the package's Release build is. The package holds no overrides (its file list is
// checked above).
TEST_F(PackageTest, LintianReportsNoErrorOrWarningAndNoMissingHardening) {
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty()) GTEST_SKIP() << "lintian is not installed (scripts/setup installs it)";
    QString report;
    EXPECT_EQ(runProgram(lintian,
                         {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                          QStringLiteral("--display-info"), package},
                         &report),
              0)
        << report;
    const QRegularExpression hardening(QStringLiteral("^.*hardening-.*$"),
                                       QRegularExpression::MultilineOption);
    for (auto found = hardening.globalMatch(report); found.hasNext();) {
        const QString tag = found.next().captured();
        EXPECT_TRUE(!PALLIX_OPTIMISED && !tag.contains(QStringLiteral("pallix-port"))) << tag;
    }
}

// Debian's hardening-check finds every item of Debian's hardening in the packaged port helper,
// which holds a right, in every build type. Its check of the control-flow protection is left out:
// Debian 12's C library start files lack the marking, and so does every program linked with them.
TEST_F(PackageTest, ThePortHelperIsHardened) {
    if (!PALLIX_HAS_PORT_HELPER) GTEST_SKIP() << "this build has no port helper";
    const QString check = QStandardPaths::findExecutable(QStringLiteral("hardening-check"));
    if (check.isEmpty())
        GTEST_SKIP() << "hardening-check is not installed (scripts/setup installs devscripts)";
    const QString tree = tmp->filePath(QStringLiteral("tree"));
    dpkg({QStringLiteral("--extract"), package, tree});
    QString report;
    EXPECT_EQ(runProgram(check,
                         {QStringLiteral("--nocfprotection"),
                          tree + QStringLiteral("/usr/" PALLIX_INSTALL_LIBEXECDIR
                                                "/pallix-uploader/pallix-port")},
                         &report),
              0)
        << report;
    for (const char* item :
         {"Position Independent Executable", "Stack protected", "Fortify Source functions",
          "Read-only relocations", "Immediate binding"})
        EXPECT_TRUE(report.contains(QStringLiteral(" %1: yes").arg(QLatin1String(item))))
            << item << " in " << report;
}

}  // namespace
}  // namespace pallix::test
