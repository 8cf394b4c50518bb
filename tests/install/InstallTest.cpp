#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "DesktopLaunch.h"
#include "InstalledFiles.h"
#include "QtPrinters.h"

namespace pallix::test {
namespace {

// The build installed with DESTDIR into a staging folder (the install_stage test), under a prefix
// that holds a space.
const QString kPrefix = QStringLiteral(PALLIX_STAGE_PREFIX);
const QString kStaged = QStringLiteral(PALLIX_STAGE) + kPrefix;

QString staged(const QString& relative) {
    return kStaged + u'/' + relative;
}

TEST(Install, PutsTheProgramItsDataAndItsDesktopFilesUnderThePrefixAndNothingElse) {
    EXPECT_EQ(filesUnder(kStaged), expectedInstalledFiles());
    QStringList underPrefix;
    for (const QString& file : expectedInstalledFiles())
        underPrefix << kPrefix.mid(1) + u'/' + file;
    EXPECT_EQ(filesUnder(QStringLiteral(PALLIX_STAGE)), underPrefix)
        << "everything lies under the prefix";
    EXPECT_TRUE(
        QFileInfo(staged(QStringLiteral(PALLIX_INSTALL_BINDIR "/pallix-uploader"))).isExecutable());
}

TEST(Install, TheShippedCodesetsAreTheSourcesOwn) {
    for (char letter = 'A'; letter <= 'O'; ++letter) {
        const QString name = QStringLiteral("%1.pxz").arg(QChar(letter));
        QFile shipped(QStringLiteral(PALLIX_SHIPPED_CONFIG "/") + name);
        QFile installed(staged(
            QStringLiteral(PALLIX_INSTALL_DATADIR "/pallix-uploader/shipped/config/") + name));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        ASSERT_TRUE(installed.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(installed.readAll(), shipped.readAll()) << name;
    }
}

TEST(Install, TheIconsAreDrawnAtTheirThemeSizes) {
    for (const int size : {32, 48, 64, 128, 256}) {
        const QImage icon(
            staged(QStringLiteral(PALLIX_INSTALL_DATADIR
                                  "/icons/hicolor/%1x%1/apps/example.pallix.Uploader.png")
                       .arg(size)));
        ASSERT_FALSE(icon.isNull()) << size;
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_TRUE(icon.hasAlphaChannel()) << size;
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255) << size;
    }
}

// The entry names the installed program where it ends up (the prefix, not the staging folder),
// quoted as its space needs.
TEST(Install, TheMenuEntryIsValidAndStartsTheInstalledProgram) {
    const QString entry = staged(
        QStringLiteral(PALLIX_INSTALL_DATADIR "/applications/example.pallix.Uploader.desktop"));
    const Validation validation = validateEntry(entry);
    ASSERT_TRUE(validation.ran) << "desktop-file-validate is needed (scripts/setup installs it)";
    EXPECT_TRUE(validation.valid) << validation.output;
    QString problem;
    EXPECT_EQ(execArguments(entry, &problem),
              QStringList{kPrefix + QStringLiteral("/" PALLIX_INSTALL_BINDIR "/pallix-uploader")})
        << problem;
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\nName=Pallix Uploader 3.0\n"));
    EXPECT_TRUE(text.contains("\nIcon=example.pallix.Uploader\n"));
}

TEST(Install, TheAppStreamMetadataIsValid) {
    const QString appstreamcli = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (appstreamcli.isEmpty()) GTEST_SKIP() << "appstreamcli is not installed";
    QString output;
    EXPECT_EQ(runProgram(appstreamcli,
                         {QStringLiteral("validate"), QStringLiteral("--no-net"),
                          staged(QStringLiteral(PALLIX_INSTALL_DATADIR
                                                "/metainfo/example.pallix.Uploader.metainfo.xml"))},
                         &output),
              0)
        << output;
}

// What a run of the installed command line gave.
struct Finished {
    int code = -1;
    QString out, err;
};

// Starts `program` with `arguments` in `environment`; finish() waits for it.
std::unique_ptr<QProcess> start(const QString& program, const QStringList& arguments,
                                const QProcessEnvironment& environment) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->start(program, arguments);
    return process;
}

Finished finish(QProcess& process) {
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, {}, QString::fromLocal8Bit(process.readAllStandardError())};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

const QString kStagedProgram = staged(QStringLiteral(PALLIX_INSTALL_BINDIR "/pallix-uploader"));

// An environment with a data folder of the test's, or none when `dataHome` is empty.
QProcessEnvironment environmentWith(const QString& home, const QString& dataHome = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.remove(QStringLiteral("HOME"));
    if (!home.isEmpty()) environment.insert(QStringLiteral("HOME"), home);
    if (!dataHome.isEmpty()) environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    return environment;
}

// README's own example, an install under ~/.local, made twice: the shipped codesets lie apart
// from the user's, who keeps a changed codeset through the second install.
TEST(Install, UnderTheHomesLocalTwiceKeepsTheUsersCodesets) {
    QTemporaryDir home;
    const QString prefix = home.filePath(QStringLiteral(".local"));
    QProcessEnvironment installing = QProcessEnvironment::systemEnvironment();
    installing.remove(QStringLiteral("DESTDIR"));
    const QStringList install{QStringLiteral("--install"), QStringLiteral(PALLIX_BUILD_DIR),
                              QStringLiteral("--prefix"), prefix};
    Finished run = finish(*start(QStringLiteral(PALLIX_CMAKE), install, installing));
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    // It cannot make the port service's account nor start its socket: it says how, for root.
    for (const char* step :
         {"systemd-sysusers '", "systemd-tmpfiles --create '", "systemctl daemon-reload",
          "systemctl enable --now pallix-port.socket"})
        EXPECT_TRUE(run.out.contains(QLatin1String(step))) << step << " in " << run.out;

    const QString program = prefix + QStringLiteral("/" PALLIX_INSTALL_BINDIR "/pallix-uploader");
    run = finish(*start(program, {QStringLiteral("--list")}, environmentWith(home.path())));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, QString());
    EXPECT_EQ(run.out.count(u'\n'), 15) << run.out;
    const QString mine = home.filePath(QStringLiteral(".local/share/pallix-uploader/config/A.pxz"));
    QFile changed(mine);
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly)) << mine;
    changed.write("\"MY CODESET\"\r\n");
    changed.close();

    run = finish(*start(QStringLiteral(PALLIX_CMAKE), install, installing));
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_FALSE(run.out.contains(QStringLiteral("pallix-uploader/config/"))) << run.out;
    QFile kept(mine);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("\"MY CODESET\"\r\n"));
}

// Starts at once in a fresh data folder each find it seeded, with nothing to report.
TEST(Install, ProgramsStartedAtOnceSeedTheDataFolderWithoutAFalseWarning) {
    QTemporaryDir homes;
    for (int round = 0; round < 8; ++round) {
        const QProcessEnvironment environment =
            environmentWith(homes.path(), homes.filePath(QString::number(round)));
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < 3; ++i)
            starts.push_back(start(kStagedProgram, {QStringLiteral("--list")}, environment));
        for (const auto& process : starts) {
            const Finished run = finish(*process);
            EXPECT_EQ(run.code, 0) << round;
            EXPECT_EQ(run.err, QString()) << round;
            EXPECT_EQ(run.out.count(u'\n'), 15) << round;
        }
    }
}

// Without a home (no HOME, no XDG_DATA_HOME) there is no data folder: said once, and the shipped
// codesets are read where they lie; nothing is made in the root folder.
TEST(Install, WithoutAHomeTheDataFolderIsReportedAndNothingIsMadeInTheRootFolder) {
    const bool hadOne = QFileInfo::exists(QStringLiteral("/.local/share/pallix-uploader"));
    for (const QString& home : {QString(), QStringLiteral("/no/such/home")}) {
        const Finished run =
            finish(*start(kStagedProgram, {QStringLiteral("--list")}, environmentWith(home)));
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err;
        EXPECT_TRUE(run.err.contains(QStringLiteral("HOME"))) << run.err;
        EXPECT_EQ(run.out.count(u'\n'), 15) << run.out;
        EXPECT_EQ(QFileInfo::exists(QStringLiteral("/.local/share/pallix-uploader")), hadOne);
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/no/such/home")));
    }
}

}  // namespace
}  // namespace pallix::test
