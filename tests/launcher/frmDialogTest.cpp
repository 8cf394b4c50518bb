/*
 * Tests the launch-target chooser by building a real folder tree in a temporary directory, opening
 * frmDialog over it with a fake desktop, and driving it with simulated mouse and key events. The
 * Chooser fixture owns the Codeset and LaunchState that the dialog writes into, so each test
 * checks the stored LaunchTarget and LaunchDir after OK, Keep Current, Do Not Launch or Escape.
 * The click helpers aim at on-screen item rectangles, so they work only after open() has shown the
 * dialog. The helpers folderWithSeparator and keepsExecuteRight are checked directly, without a
 * dialog.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "AsUser.h"
#include "FakeDesktop.h"
#include "QtPrinters.h"
#include "launcher/frmDialog.h"
#include "platform/ExecuteRight.h"
#include "state/Codeset.h"
#include "state/LaunchState.h"

namespace pallix::test {
namespace {

// The chooser over a temporary folder tree:
//   top/  game.EXE  run.bat  notes.txt  start.pxl  tool (executable)  setup.sh  short.lnk
//   top/sub/  other.com
class Chooser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // top is kept in native separators because the dialog reports its paths that way.
        // Comparing against dir.path() as it stands would fail wherever the separator is a
        // backslash.
        top = QDir::toNativeSeparators(QDir(dir.path()).absolutePath());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
        for (const char* name :
             {"game.EXE", "run.bat", "notes.txt", "start.pxl", "tool", "setup.sh", "short.lnk"})
            touch(QStringLiteral("/") + QString::fromLatin1(name));
        touch(QStringLiteral("/sub/other.com"));
        // Only tool gets the owner execute right set here, and its name matches no pattern. On
        // file systems that keep the right, it can be listed only because of that right.
        QFile(dir.path() + QStringLiteral("/tool"))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        // A target set before opening lets the tests tell a kept target from an overwritten one.
        // The dialog shows it in lblFile until a file is clicked.
        codeset.LaunchTarget = QStringLiteral("/games/racer");
    }

    // An ASSERT failure inside this void helper returns only from the helper, but it still marks
    // the test as failed.
    void touch(const QString& relative) {
        QFile file(dir.path() + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // winVersion picks the file pattern: 98 adds *.lnk and 2000 does not. Each call builds a new
    // dialog that replaces the previous one, so it starts in top.
    void open(short winVersion = 2000) {
        chooser = std::make_unique<frmDialog>(codeset, launch, winVersion, desktop, top);
        chooser->show();
    }

    QStringList listedFiles() const {
        QStringList names;
        for (int i = 0; i < chooser->filDialog->count(); ++i)
            names << chooser->filDialog->item(i)->text();
        return names;
    }

    // Exactly one item must carry this exact text. The click lands on the centre of its visual
    // rectangle, so the item must be laid out in the shown dialog.
    void clickFile(const QString& name) {
        const auto items = chooser->filDialog->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name;
        const QRect place = chooser->filDialog->visualItemRect(items.front());
        QTest::mouseClick(chooser->filDialog->viewport(), Qt::LeftButton, {}, place.center());
    }

    void openFolder(const QString& name) {
        for (int i = 0; i < chooser->dirDialog->count(); ++i) {
            QListWidgetItem* item = chooser->dirDialog->item(i);
            // Entries are compared after trimming, so white space around a folder name in the list
            // text does not prevent a match.
            if (item->text().trimmed() != name) continue;
            const QRect place = chooser->dirDialog->visualItemRect(item);
            // A double click as the window system delivers it: press, release, double click,
            // release.
            QWidget* viewport = chooser->dirDialog->viewport();
            QTest::mouseClick(viewport, Qt::LeftButton, {}, place.center());
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, place.center());
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, place.center());
            return;
        }
        // Reached only when no entry in the folder list matched the name.
        FAIL() << "no folder " << name.toStdString();
    }

    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    QTemporaryDir dir;
    QString top;
    FakeDesktop desktop;
    Codeset codeset;
    LaunchState launch;
    std::unique_ptr<frmDialog> chooser;
};

TEST_F(Chooser, OpensInTheStartFolderWithTheDesignCaption) {
    open();
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Form2"));
    EXPECT_EQ(chooser->size(), QSize(438, 361));
    // FilePicked stays 0 until a file is clicked, and then becomes -1.
    EXPECT_EQ(chooser->FilePicked, 0);
    EXPECT_EQ(chooser->lblFile->text(), QStringLiteral("/games/racer"));
    EXPECT_EQ(chooser->dirDialog->path(), top);
    EXPECT_EQ(chooser->filDialog->path(), top);
    EXPECT_EQ(chooser->drvDialog->itemText(0), QDir::toNativeSeparators(QDir::rootPath()));
    EXPECT_EQ(chooser->Label1->text(),
              QStringLiteral("Application to Launch after Codeset is Uploaded "));
    EXPECT_EQ(chooser->cmdCancel->text(), QStringLiteral("Do Not Launch Application"));
    EXPECT_EQ(chooser->Command1->text(), QStringLiteral("Keep Current"));
    EXPECT_EQ(chooser->cmdOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(chooser->filDialog->geometry(), QRect(198, 12, 226, 249));
}

TEST_F(Chooser, TheCaptionNamesTheFolderOnceTheFileListMoves) {
    open();
    openFolder(QStringLiteral("sub"));
    const QString sub = top + QDir::separator() + QStringLiteral("sub");
    EXPECT_EQ(chooser->dirDialog->path(), sub);
    EXPECT_EQ(chooser->filDialog->path(), sub);
    // The caption keeps the design text Form2 until the file list changes folder, and then reads
    // "Dialog Box - [path]".
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Dialog Box - [") + sub + QStringLiteral("]"));
    EXPECT_EQ(listedFiles(), QStringList{QStringLiteral("other.com")});
}

TEST_F(Chooser, OkWithoutAFileBeepsAndStaysOpen) {
    open();
    // OK with no picked file only beeps through the fake desktop. The dialog stays open and the
    // target is left unchanged.
    click(chooser->cmdOK);
    EXPECT_EQ(desktop.beeps, 1);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(codeset.LaunchTarget, QStringLiteral("/games/racer"));
    click(chooser->Command1);  // Keep Current
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_EQ(codeset.LaunchTarget, QStringLiteral("/games/racer"));
}

TEST_F(Chooser, DoNotLaunchStoresNone) {
    open();
    clickFile(QStringLiteral("run.bat"));
    // Do Not Launch overrides an earlier click and stores "None", the same value the keyboard test
    // expects as kNoLaunchTarget.
    click(chooser->cmdCancel);
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_EQ(codeset.LaunchTarget, QStringLiteral("None"));
}

TEST_F(Chooser, KeepCurrentAfterAClickKeepsTheTarget) {
    open();
    clickFile(QStringLiteral("run.bat"));
    click(chooser->Command1);
    EXPECT_EQ(codeset.LaunchTarget, QStringLiteral("/games/racer"));
    // Keep Current after a click writes neither the target nor LaunchDir.
    EXPECT_EQ(launch.LaunchDir, QString());
}

TEST_F(Chooser, OkTakesTheClickedFileWithItsFolder) {
    open();
    clickFile(QStringLiteral("game.EXE"));
    EXPECT_EQ(chooser->FilePicked, -1);
    EXPECT_EQ(chooser->lblFile->text(), QStringLiteral("game.EXE"));
    click(chooser->cmdOK);
    EXPECT_FALSE(chooser->isVisible());
    // LaunchDir ends with a separator and the target is LaunchDir plus the file name, so a top of
    // /tmp/x gives /tmp/x/ and /tmp/x/game.EXE.
    const QString folder = top + QDir::separator();
    EXPECT_EQ(launch.LaunchDir, folder);
    EXPECT_EQ(codeset.LaunchTarget, folder + QStringLiteral("game.EXE"));
    EXPECT_EQ(desktop.beeps, 0);
}

// From the keyboard: Tab goes through the lists and the buttons; a file chosen with the arrow
// keys and Enter is taken as OK takes it, Enter on a button clicks it, and Escape closes the
// chooser keeping the target.
TEST_F(Chooser, WorksFromTheKeyboard) {
    open();
    const std::vector<QWidget*> expected{chooser->drvDialog, chooser->dirDialog, chooser->filDialog,
                                         chooser->cmdOK,     chooser->cmdCancel, chooser->Command1};
    std::vector<QWidget*> order;
    // The walk starts at the drive list and follows the focus chain, keeping only visible widgets
    // that accept Tab focus until six are collected.
    for (QWidget* w = chooser->drvDialog; order.size() < expected.size(); w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible()) order.push_back(w);
    EXPECT_EQ(order, expected);

    chooser->filDialog->setFocus();
    const int game = chooser->filDialog->row(
        chooser->filDialog->findItems(QStringLiteral("game.EXE"), Qt::MatchExactly).front());
    // Each arrow key moves the current row one step toward game.EXE. The ASSERT stops the loop if
    // a key fails to move the row, which would otherwise spin forever.
    while (chooser->filDialog->currentRow() != game) {
        const int before = chooser->filDialog->currentRow();
        QTest::keyClick(chooser->filDialog, before < game ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_NE(chooser->filDialog->currentRow(), before);
    }
    EXPECT_EQ(chooser->lblFile->text(), QStringLiteral("game.EXE"));
    QTest::keyClick(chooser->filDialog, Qt::Key_Return);
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_EQ(codeset.LaunchTarget, top + QDir::separator() + QStringLiteral("game.EXE"));

    // The target is reset and the dialog reopened, so each keyboard path starts from the same
    // state.
    codeset.LaunchTarget = QStringLiteral("/games/racer");
    open();
    chooser->cmdCancel->setFocus();
    QTest::keyClick(chooser->cmdCancel, Qt::Key_Return);
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_EQ(codeset.LaunchTarget, kNoLaunchTarget);

    codeset.LaunchTarget = QStringLiteral("/games/racer");
    open();
    QTest::keyClick(chooser.get(), Qt::Key_Escape);
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_EQ(codeset.LaunchTarget, QStringLiteral("/games/racer"));
}

TEST_F(Chooser, APickInAnotherFolderDoesNotCountForOk) {
    open();
    clickFile(QStringLiteral("game.EXE"));
    openFolder(QStringLiteral("sub"));
    // Changing folder clears the file name, so a pick made in top no longer counts.
    EXPECT_EQ(chooser->filDialog->fileName(), QString());
    click(chooser->cmdOK);  // no file of this folder has been clicked
    EXPECT_EQ(desktop.beeps, 1);
    EXPECT_EQ(codeset.LaunchTarget, QStringLiteral("/games/racer"));
    clickFile(QStringLiteral("other.com"));
    click(chooser->cmdOK);
    EXPECT_EQ(codeset.LaunchTarget, top + QDir::separator() + QStringLiteral("sub") +
                                        QDir::separator() + QStringLiteral("other.com"));
}

// A separator is appended to an ordinary folder, so "/games" becomes "/games/", but a root such as
// "/" or "C:\" is returned unchanged.
TEST_F(Chooser, ARootFolderGetsNoSecondSeparator) {
    const QString root = QDir::toNativeSeparators(QDir::rootPath());
    EXPECT_EQ(folderWithSeparator(root), root);
    EXPECT_EQ(folderWithSeparator(root) + QStringLiteral("game.exe"),
              root + QStringLiteral("game.exe"));
    const QString sep = QDir::separator();
    EXPECT_EQ(folderWithSeparator(sep + QStringLiteral("games")),
              sep + QStringLiteral("games") + sep);
#ifdef Q_OS_WIN
    EXPECT_EQ(folderWithSeparator(QStringLiteral("C:\\")), QStringLiteral("C:\\"));
    EXPECT_EQ(folderWithSeparator(QStringLiteral("C:\\Games")), QStringLiteral("C:\\Games\\"));
#endif
}

TEST_F(Chooser, TheFileListInTheRootFolderNamesItWithOneSeparator) {
    open();
    // setPath moves the file list directly, without going through the folder list.
    ASSERT_TRUE(chooser->filDialog->setPath(QDir::rootPath()));
    EXPECT_EQ(chooser->filDialog->path(), QDir::toNativeSeparators(QDir::rootPath()));
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Dialog Box - [") +
                                          QDir::toNativeSeparators(QDir::rootPath()) +
                                          QStringLiteral("]"));
}

TEST_F(Chooser, ThePatternOffersShortcutsOnlyOnWindows9x) {
    open(2000);
    // Outside Windows the list also holds setup.sh and tool, which match no pattern, while
    // notes.txt and short.lnk stay out. The expected list is sorted case-insensitively to match
    // the list's order.
    EXPECT_EQ(chooser->filDialog->pattern(), QStringLiteral("*.pif;*.bat;*.exe;*.com;*.pxl"));
    QStringList expected{QStringLiteral("game.EXE"), QStringLiteral("run.bat"),
                         QStringLiteral("start.pxl")};
#ifndef Q_OS_WIN
    expected << QStringLiteral("setup.sh") << QStringLiteral("tool");
#endif
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(listedFiles(), expected);

    // The old dialog is destroyed before the second one is built over the same tree.
    chooser.reset();
    open(98);
    EXPECT_EQ(chooser->filDialog->pattern(), QStringLiteral("*.exe;*.bat;*.pif;*.com;*.lnk;*.pxl"));
    expected << QStringLiteral("short.lnk");
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(listedFiles(), expected);
}

// On FAT, exFAT and NTFS every file has the execute right, so there the right tells nothing:
// only the pattern's names are offered.
TEST_F(Chooser, WhereEveryFileHasTheExecuteRightOnlyThePatternApplies) {
    open(2000);
    std::vector<QString> asked;
    // The hook replaces the rights check and records each folder it is asked about. Returning
    // false means that folder's execute rights decide nothing, so only names matching the pattern
    // are listed.
    chooser->filDialog->programsByRights = [&](const QString& folder) {
        asked.push_back(folder);
        return false;
    };
    ASSERT_TRUE(chooser->filDialog->setPath(top));
    EXPECT_EQ(listedFiles(), (QStringList{QStringLiteral("game.EXE"), QStringLiteral("run.bat"),
                                          QStringLiteral("start.pxl")}));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(QDir::toNativeSeparators(asked.back()), top);
    // offers applies the same rule to a single path, which is why tool is refused while game.EXE
    // is accepted.
    EXPECT_FALSE(chooser->filDialog->offers(top + QStringLiteral("/tool")));
    EXPECT_TRUE(chooser->filDialog->offers(top + QStringLiteral("/game.EXE")));
}

TEST(ExecuteRight, FileSystemsWithoutAnExecuteRightOfTheirOwn) {
    const std::pair<const char*, bool> cases[] = {
        {"ext4", true},   {"btrfs", true},    {"xfs", true},    {"tmpfs", true},  {"overlay", true},
        {"nfs4", true},   {"vfat", false},    {"msdos", false}, {"exfat", false}, {"ntfs", false},
        {"ntfs3", false}, {"fuseblk", false}, {"VFAT", false},
    };
    // The type names cover Linux and FUSE file systems, and the match ignores case, as "VFAT"
    // shows.
    for (const auto& [type, keeps] : cases) EXPECT_EQ(keepsExecuteRight(type), keeps) << type;
}

// As an ordinary user: root reads any folder.
TEST_F(Chooser, AFolderThatCannotBeReadIsReportedAndTheListsStay) {
    // The test runs as an ordinary user over the temporary tree; if switching fails, ok() is false
    // and problem() explains why.
    const AsOrdinaryUser user(dir.path().toStdString());
    ASSERT_TRUE(user.ok()) << user.problem();
    open();
    const QString locked = dir.path() + QStringLiteral("/sub");
    // Write-only rights remove read access, so listing sub fails. Full rights are restored right
    // after the attempt so that the temporary tree can be removed.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    ASSERT_FALSE(QFileInfo(locked).isReadable());
    openFolder(QStringLiteral("sub"));
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // After the failed move the folder list stays in top, exactly one message is shown, and the
    // caption keeps Form2.
    EXPECT_EQ(chooser->dirDialog->path(), top);
    EXPECT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Form2"));
}

TEST_F(Chooser, EveryShowingStartsAfresh) {
    open();
    clickFile(QStringLiteral("run.bat"));
    openFolder(QStringLiteral("sub"));
    // Destroying the dialog and opening a new one discards the earlier pick and folder change.
    chooser.reset();
    open();
    EXPECT_EQ(chooser->FilePicked, 0);
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Form2"));
    EXPECT_EQ(chooser->filDialog->path(), top);
}

}  // namespace
}  // namespace pallix::test
