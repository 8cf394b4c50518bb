#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "InstalledFiles.h"
#include "QtPrinters.h"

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
    for (const QString& line : dpkg({QStringLiteral("--contents"), package}).split(u'\n')) {
        if (!line.startsWith(u'-') && !line.startsWith(u'l')) continue;  // files and links
        const qsizetype name = line.indexOf(QStringLiteral(" ./"));
        files << line.mid(name + 3);
    }
    files.sort();
    QStringList expected;
    for (const QString& file : expectedInstalledFiles()) expected << QStringLiteral("usr/") + file;
    EXPECT_EQ(files, expected);
}

TEST_F(PackageTest, DependsOnTheLibrariesItIsLinkedWith) {
    const QString depends = dpkg({QStringLiteral("--field"), package, QStringLiteral("Depends")});
    for (const char* library : {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libc6"})
        EXPECT_TRUE(depends.contains(QLatin1String(library))) << library << " in " << depends;
}

// Where the port helper is packaged, installing the package gives it, and nothing else, its right.
TEST_F(PackageTest, OnlyThePortHelperIsGivenARightAtInstallTime) {
    const QString control = tmp->filePath(QStringLiteral("control"));
    dpkg({QStringLiteral("--control"), package, control});
    QFile postinst(control + QStringLiteral("/postinst"));
    if (!PALLIX_HAS_PORT_HELPER) {
        EXPECT_FALSE(postinst.exists()) << "without a helper nothing is given a right";
        return;
    }
    ASSERT_TRUE(postinst.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(postinst.readAll());
    EXPECT_TRUE(script.contains(QStringLiteral("helper=\"/usr/" PALLIX_INSTALL_LIBEXECDIR
                                               "/pallix-uploader/pallix-port\"")))
        << script;
    EXPECT_TRUE(
        script.contains(QStringLiteral("setcap cap_dac_read_search,cap_sys_rawio+ep \"$helper\"")))
        << script;
    EXPECT_FALSE(script.contains(QStringLiteral("bin/pallix-uploader"))) << script;
    EXPECT_TRUE(postinst.permissions() & QFileDevice::ExeOwner);
}

// Debian's lintian accepts the package: no error and no warning. The package holds no overrides
// (its file list is checked above).
TEST_F(PackageTest, LintianReportsNoErrorOrWarning) {
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty()) GTEST_SKIP() << "lintian is not installed (scripts/setup installs it)";
    QString report;
    EXPECT_EQ(
        runProgram(lintian, {QStringLiteral("--fail-on"), QStringLiteral("error,warning"), package},
                   &report),
        0)
        << report;
}

}  // namespace
}  // namespace pallix::test
