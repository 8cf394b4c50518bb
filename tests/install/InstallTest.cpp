#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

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
        QFile installed(
            staged(QStringLiteral(PALLIX_INSTALL_DATADIR "/pallix-uploader/config/") + name));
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

}  // namespace
}  // namespace pallix::test
