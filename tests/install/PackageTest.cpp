#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "InstalledFiles.h"
#include "QtPrinters.h"
#include "platform/porthelper/PortWire.h"
namespace pallix::portwire {
inline constexpr char kServiceSocket[] = "/run/pallix-port.socket";
}

namespace pallix::test {
namespace {

const QString kService = QStringLiteral("pallix-port@.service");
const QString kSocket = QStringLiteral("pallix-port.socket");
const QString kUnitDir = QStringLiteral("lib/systemd/system/");
const QString kServiceBinary =
    QStringLiteral("usr/" PALLIX_INSTALL_LIBEXECDIR "/pallix-uploader/pallix-port");

// The Debian package that scripts/package built from this source with dpkg-buildpackage (the
// package_build test), unpacked once into a folder of the tests': its files and its control area.
class PackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QString arch;
        runProgram(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}, &arch);
        folder = QStringLiteral(PALLIX_PACKAGE_DIR);
        package = QStringLiteral("%1/pallix-uploader_%2_%3.deb")
                      .arg(folder, QStringLiteral(PALLIX_VERSION), arch.trimmed());
        if (!QFile::exists(package)) return;
        tmp = new QTemporaryDir;
        tree = tmp->filePath(QStringLiteral("tree"));
        control = tmp->filePath(QStringLiteral("control"));
        QString output;
        unpacked = runProgram(QStringLiteral("dpkg-deb"),
                              {QStringLiteral("--extract"), package, tree}, &output) == 0 &&
                   runProgram(QStringLiteral("dpkg-deb"),
                              {QStringLiteral("--control"), package, control}, &output) == 0;
        unpackOutput = output;
    }
    static void TearDownTestSuite() {
        delete tmp;
        tmp = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(package))
            << package << " is missing; the package_build test (scripts/package) makes it. In "
            << folder << ": " << QDir(folder).entryList(QDir::Files).join(u' ');
        ASSERT_TRUE(unpacked) << unpackOutput;
    }

    static QString dpkgDeb(const QStringList& arguments) {
        QString output;
        EXPECT_EQ(runProgram(QStringLiteral("dpkg-deb"), arguments, &output), 0) << output;
        return output;
    }
    static QString field(const char* name) {
        return dpkgDeb({QStringLiteral("--field"), package, QLatin1String(name)}).trimmed();
    }
    // A field's relations, one entry for each comma.
    static QStringList relations(const char* name) {
        return field(name).split(QRegularExpression(QStringLiteral(",\\s*")), Qt::SkipEmptyParts);
    }
    // A packaged file's text, by its path in the package.
    static QString packaged(const QString& path) {
        QFile file(tree + u'/' + path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        return QString::fromUtf8(file.readAll());
    }
    // A maintainer script of the control area, empty where there is none.
    static QString script(const char* name) {
        QFile file(control + u'/' + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll());
    }

    static inline QString folder, package, tree, control, unpackOutput;
    static inline QTemporaryDir* tmp = nullptr;
    static inline bool unpacked = false;
};

// The values of `key` in an ini-style file's lines (`Key=value`), in order.
QStringList valuesOf(const QString& text, const QString& key) {
    QStringList values;
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(key + u'=')) values << line.mid(key.size() + 1).trimmed();
    }
    return values;
}

// The package holds what `cmake --install` puts under /usr, with the systemd units in the
// system's unit folder, where debhelper finds them: no tests, no build tools, no lintian
// overrides. Every file and folder is root's; only the program and the service may be run, and
// nothing is set-user-ID or set-group-ID.
TEST_F(PackageTest, HoldsTheInstalledFilesEachWithItsPlainMode) {
    QStringList expected;
    for (const QString& file : expectedInstalledFiles())
        expected << (file.startsWith(kUnitDir) ? file : QStringLiteral("usr/") + file);
    expected.sort();
    EXPECT_EQ(filesUnder(tree), expected);

    const QStringList programs{QStringLiteral("usr/" PALLIX_INSTALL_BINDIR "/pallix-uploader"),
                               kServiceBinary};
    const QRegularExpression entry(
        QStringLiteral("^(\\S+) (\\S+) +\\d+ \\S+ \\S+ \\./(\\S*?)/?(?: -> .*)?$"));
    const QString listing = dpkgDeb({QStringLiteral("--contents"), package});
    for (const QString& line : listing.split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = entry.match(line);
        ASSERT_TRUE(match.hasMatch()) << line;
        const QString mode = match.captured(1), path = match.captured(3);
        EXPECT_EQ(match.captured(2), QStringLiteral("root/root")) << line;
        if (mode.startsWith(u'd'))
            EXPECT_EQ(mode, QStringLiteral("drwxr-xr-x")) << line;
        else if (programs.contains(path))
            EXPECT_EQ(mode, QStringLiteral("-rwxr-xr-x")) << line;
        else
            EXPECT_EQ(mode, QStringLiteral("-rw-r--r--")) << line;
    }
}

// No packaged file carries file capabilities: systemd gives the service its one capability.
TEST_F(PackageTest, NoFileCarriesCapabilities) {
    const QString getcap = QStandardPaths::findExecutable(
        QStringLiteral("getcap"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    ASSERT_FALSE(getcap.isEmpty()) << "getcap is missing (scripts/setup installs libcap2-bin)";
    QString report;
    EXPECT_EQ(runProgram(getcap, {QStringLiteral("-r"), tree}, &report), 0) << report;
    EXPECT_EQ(report, QString());
}

TEST_F(PackageTest, DependsOnTheLibrariesItIsLinkedWithAndOnSysusers) {
    const QString depends = field("Depends");
    // logind's and the system bus's library, with which the service asks polkit and logind.
    for (const char* library :
         {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libc6", "libsystemd0"})
        EXPECT_TRUE(depends.contains(QLatin1String(library))) << library << " in " << depends;
    // What debhelper's script makes the service's account with.
    EXPECT_TRUE(
        relations("Depends").contains(QStringLiteral("systemd | systemd-standalone-sysusers | "
                                                     "systemd-sysusers")))
        << depends;
}

// What the windows are drawn with: the font their layout is measured in, either of Debian's two
// packages of it, and Qt's Wayland plugin, without which a Wayland desktop gets the program only
// through Xwayland, scaled up and blurred. polkitd is recommended, not required: without it the
// service serves root alone, and the codesets, the editor and the legends need no port.
TEST_F(PackageTest, BringsTheFontAndRecommendsPolkitAndTheWaylandPlugin) {
    const QStringList depends = relations("Depends");
    const QStringList recommends = relations("Recommends");
    EXPECT_TRUE(depends.contains(QStringLiteral("fonts-liberation2 | fonts-liberation")))
        << depends.join(u',');
    EXPECT_TRUE(recommends.contains(QStringLiteral("polkitd"))) << recommends.join(u',');
    EXPECT_TRUE(recommends.contains(QStringLiteral("qt6-wayland"))) << recommends.join(u',');
    EXPECT_FALSE(depends.join(u',').contains(QStringLiteral("polkit"))) << depends.join(u',');
}

// The name, version and architecture in the file name are the package's own (README and the
// boot step install it by that name).
TEST_F(PackageTest, IsNamedAfterItsPackageVersionAndArchitecture) {
    EXPECT_EQ(field("Package"), QStringLiteral("pallix-uploader"));
    EXPECT_EQ(field("Version"), QStringLiteral(PALLIX_VERSION));
    EXPECT_TRUE(package.endsWith(QStringLiteral("_%1.deb").arg(field("Architecture")))) << package;
}

// The units, the account, the lock file and polkit's files agree with each other and with the
// uploader: the socket is where the uploader connects, the service runs the packaged binary
// under the account that the sysusers snippet makes, the lock file belongs to that account, and
// the shipped rule allows the action of the shipped policy to the group the snippet makes.
TEST_F(PackageTest, TheServicesFilesAgreeWithEachOtherAndWithTheUploader) {
    const QString socket = packaged(kUnitDir + kSocket);
    EXPECT_EQ(valuesOf(socket, QStringLiteral("ListenStream")),
              QStringList{QLatin1String(portwire::kServiceSocket)});
    EXPECT_EQ(valuesOf(socket, QStringLiteral("Accept")), QStringList{QStringLiteral("yes")});
    // An [Install] section: debhelper enables the socket on install only where it has one.
    EXPECT_EQ(valuesOf(socket, QStringLiteral("WantedBy")),
              QStringList{QStringLiteral("sockets.target")});

    const QString service = packaged(kUnitDir + kService);
    EXPECT_EQ(valuesOf(service, QStringLiteral("ExecStart")), QStringList{u'/' + kServiceBinary});
    const QStringList user = valuesOf(service, QStringLiteral("User"));
    ASSERT_EQ(user.size(), 1) << service;

    const QString sysusers = packaged(QStringLiteral("usr/lib/sysusers.d/pallix-port.conf"));
    const QRegularExpression made(QStringLiteral("^([ug])\\s+(\\S+)\\s"),
                                  QRegularExpression::MultilineOption);
    QStringList accounts;
    for (auto it = made.globalMatch(sysusers); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        accounts << match.captured(1) + u' ' + match.captured(2);
    }
    EXPECT_EQ(accounts, (QStringList{QStringLiteral("u ") + user.front(),
                                     QStringLiteral("g pallix-cabinet")}))
        << sysusers;

    const QString tmpfiles = packaged(QStringLiteral("usr/lib/tmpfiles.d/pallix-port.conf"));
    EXPECT_TRUE(tmpfiles.contains(QRegularExpression(
        QStringLiteral("^f\\s+%1\\s+0600\\s+%2\\s+%2\\s")
            .arg(QRegularExpression::escape(QLatin1String(portwire::kLockFile)), user.front()),
        QRegularExpression::MultilineOption)))
        << tmpfiles;

    const QString action = QStringLiteral("org.pallix.uploader.drive-encoder");
    EXPECT_TRUE(packaged(QStringLiteral("usr/share/polkit-1/actions/org.pallix.uploader.policy"))
                    .contains(QStringLiteral("<action id=\"%1\">").arg(action)));
    const QString rule =
        packaged(QStringLiteral("usr/share/polkit-1/rules.d/50-pallix-uploader.rules"));
    EXPECT_TRUE(rule.contains(QStringLiteral("\"%1\"").arg(action))) << rule;
    EXPECT_TRUE(rule.contains(QStringLiteral("isInGroup(\"pallix-cabinet\")"))) << rule;
}

// systemd's own measure of the packaged service's sandbox, read from the package's files only:
// an overall exposure of 1.5 or less ("OK").
TEST_F(PackageTest, TheServicesSandboxIsRatedOk) {
    QString report;
    EXPECT_EQ(runProgram(QStringLiteral("systemd-analyze"),
                         {QStringLiteral("security"), QStringLiteral("--offline=true"),
                          QStringLiteral("--root=") + tree, kService},
                         &report),
              0)
        << report;
    const QRegularExpressionMatch overall =
        QRegularExpression(QStringLiteral("Overall exposure level for \\S+: (\\d+\\.\\d) (\\S+)"))
            .match(report);
    ASSERT_TRUE(overall.hasMatch()) << report;
    EXPECT_LE(overall.captured(1).toDouble(), 1.5) << report;
    EXPECT_EQ(overall.captured(2), QStringLiteral("OK"));
    RecordProperty("exposure", overall.captured(1).toStdString());
}

// The lines of a maintainer script that debhelper did not write: outside its sections
// ("# Automatically added by dh_..." to "# End automatically added section"), besides the shell
// line and `set -e` that dh_installdeb begins every script with.
QStringList handWritten(const QString& text) {
    QStringList lines;
    bool inSection = false;
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(QStringLiteral("# Automatically added by dh_")))
            inSection = true;
        else if (line == QStringLiteral("# End automatically added section"))
            inSection = false;
        else if (!inSection && !line.isEmpty() && line != QStringLiteral("#!/bin/sh") &&
                 line != QStringLiteral("set -e"))
            lines << line;
    }
    return lines;
}

const char* const kScripts[] = {"preinst", "postinst", "prerm", "postrm"};

// Every maintainer script is debhelper's, whole: nothing gives a capability, an owner or a mode,
// and no group is made by hand.
TEST_F(PackageTest, TheMaintainerScriptsAreDebhelpersOwn) {
    for (const char* name : kScripts) {
        SCOPED_TRACE(name);
        const QString text = script(name);
        EXPECT_EQ(handWritten(text), QStringList());
        for (const char* command :
             {"setcap", "dpkg-statoverride", "chmod", "chown", "addgroup", "adduser", "groupadd"})
            EXPECT_FALSE(text.contains(QLatin1String(command))) << command;
    }
    EXPECT_FALSE(script("postinst").isEmpty());
}

// Runs a maintainer script of the package with `arguments` against stand-ins for the commands it
// calls, which record their calls and succeed (`deb-systemd-helper was-enabled` answers
// `wasEnabled`). `systemdRuns` says whether systemd runs the system (the scripts look for
// /run/systemd/system); `otherRoot` installs into another root (DPKG_ROOT, named ROOT in the
// calls). Returns the calls that change the system, in order; queries and the manager's reload
// are left out.
struct ScriptRun {
    int exitCode = -1;
    QStringList calls;
    QString output;
};
ScriptRun runScript(const QString& text, const QStringList& arguments, bool systemdRuns,
                    bool otherRoot, bool wasEnabled) {
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString log = dir.filePath(QStringLiteral("calls"));
    const QString systemd = dir.filePath(QStringLiteral("run-systemd-system"));
    QDir().mkpath(bin);
    if (systemdRuns) QDir().mkpath(systemd);
    for (const char* command : {"systemd-sysusers", "systemd-tmpfiles", "systemctl",
                                "deb-systemd-helper", "deb-systemd-invoke"}) {
        QFile stub(bin + u'/' + QLatin1String(command));
        stub.open(QIODevice::WriteOnly);
        stub.write(QStringLiteral("#!/bin/sh\necho \"${0##*/} $*\" >> '%1'\n"
                                  "case \"$*\" in *was-enabled*) exit %2 ;; esac\nexit 0\n")
                       .arg(log)
                       .arg(wasEnabled ? 0 : 1)
                       .toUtf8());
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    QString shellText = text;
    shellText.replace(QStringLiteral("/run/systemd/system"), systemd);
    shellText.replace(QStringLiteral("/usr/bin/deb-systemd-helper"),
                      bin + QStringLiteral("/deb-systemd-helper"));
    QProcess shell;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), bin);
    if (otherRoot) environment.insert(QStringLiteral("DPKG_ROOT"), dir.filePath("root"));
    shell.setProcessEnvironment(environment);
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("/bin/sh"),
                QStringList{QStringLiteral("-c"), shellText, QStringLiteral("script")} + arguments);
    ScriptRun run;
    if (!shell.waitForFinished(30000)) return run;
    run.exitCode = shell.exitCode();
    run.output = QString::fromUtf8(shell.readAll());
    QFile calls(log);
    if (!calls.open(QIODevice::ReadOnly)) return run;
    const QRegularExpression query(
        QStringLiteral("was-enabled|debian-installed|update-state|daemon-reload|is-enabled"));
    for (QString call : QString::fromUtf8(calls.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (call.contains(query)) continue;
        call.replace(dir.filePath("root"), QStringLiteral("ROOT"));
        call.remove(u'\'');
        run.calls << call;
    }
    return run;
}

// What debhelper's scripts do, in order: on install the account and the cabinet's group first,
// then the lock file that belongs to the account, then the socket enabled and started (where
// systemd runs the system: not into another root, nor in a chroot); an upgrade restarts the
// socket, where the administrator did not disable it; removal stops it and purge forgets it.
TEST_F(PackageTest, TheMaintainerScriptsMakeTheAccountAndStartAndStopTheSocket) {
    const QString sysusers = QStringLiteral("systemd-sysusers pallix-port.conf");
    const QString tmpfiles = QStringLiteral("systemd-tmpfiles --create pallix-port.conf");
    const QString unmask = QStringLiteral("deb-systemd-helper unmask pallix-port.socket");
    const QString enable = QStringLiteral("deb-systemd-helper enable pallix-port.socket");
    const QString start = QStringLiteral("deb-systemd-invoke start pallix-port.socket");
    struct Case {
        const char* name;
        const char* script;
        QStringList arguments;
        QStringList calls;
        bool systemdRuns = true;
        bool otherRoot = false;
        bool wasEnabled = true;
    };
    const QStringList configure{QStringLiteral("configure")};
    const QStringList upgrade{QStringLiteral("configure"), QStringLiteral("3.0")};
    const std::vector<Case> cases{
        {"first install", "postinst", configure, {sysusers, tmpfiles, unmask, enable, start}},
        {"first install in a chroot",
         "postinst",
         configure,
         {sysusers, tmpfiles, unmask, enable},
         false},
        {"first install into another root, an image being built",
         "postinst",
         configure,
         {QStringLiteral("systemd-sysusers --root=ROOT pallix-port.conf"),
          QStringLiteral("systemd-tmpfiles --root=ROOT --create pallix-port.conf"), unmask, enable},
         false,
         true},
        {"upgrade",
         "postinst",
         upgrade,
         {sysusers, tmpfiles, unmask, enable,
          QStringLiteral("deb-systemd-invoke restart pallix-port.socket")}},
        {"upgrade with the socket disabled",
         "postinst",
         upgrade,
         {sysusers, tmpfiles, unmask,
          QStringLiteral("deb-systemd-invoke restart "
                         "pallix-port.socket")},
         true,
         false,
         false},
        {"removal: the socket stops",
         "prerm",
         {QStringLiteral("remove")},
         {QStringLiteral("deb-systemd-invoke stop pallix-port.socket")}},
        {"removed", "postrm", {QStringLiteral("remove")}, {}},
        {"purge: the socket's state is forgotten",
         "postrm",
         {QStringLiteral("purge")},
         {QStringLiteral("deb-systemd-helper purge pallix-port.socket")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptRun run =
            runScript(script(c.script), c.arguments, c.systemdRuns, c.otherRoot, c.wasEnabled);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.calls, c.calls) << run.output;
    }
}

// Debian's lintian accepts the build: the package, its debug symbols' package, the .changes and
// the .buildinfo, as a packager checks them: no error and no warning, no tag overridden, and
// none of its hardening tags (which it gives as information).
TEST_F(PackageTest, LintianReportsNoErrorOrWarningAndNothingOverridden) {
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    ASSERT_FALSE(lintian.isEmpty()) << "lintian is missing (scripts/setup installs it)";
    const QStringList changes = QDir(folder).entryList({QStringLiteral("*.changes")});
    ASSERT_EQ(changes.size(), 1) << changes.join(u' ');
    QString report;
    EXPECT_EQ(runProgram(lintian,
                         {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                          QStringLiteral("--display-info"), QStringLiteral("--show-overrides"),
                          folder + u'/' + changes.front()},
                         &report),
              0)
        << report;
    for (const QString& line : report.split(u'\n', Qt::SkipEmptyParts)) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("E:")) || line.startsWith(QStringLiteral("W:")))
            << line;
        EXPECT_FALSE(line.startsWith(QStringLiteral("O:"))) << line;
        EXPECT_FALSE(line.contains(QStringLiteral("hardening-"))) << line;
    }
}

// Debian's hardening-check finds every item of Debian's hardening in the packaged service, which
// holds a capability. Its check of the control-flow protection is left out: Debian 12's C library
// start files lack the marking, and so does every program linked with them.
TEST_F(PackageTest, TheServiceIsHardened) {
    const QString check = QStandardPaths::findExecutable(QStringLiteral("hardening-check"));
    ASSERT_FALSE(check.isEmpty())
        << "hardening-check is missing (scripts/setup installs devscripts)";
    QString report;
    EXPECT_EQ(runProgram(check, {QStringLiteral("--nocfprotection"), tree + u'/' + kServiceBinary},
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
