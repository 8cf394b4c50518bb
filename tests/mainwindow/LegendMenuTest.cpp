/*
 * Drives the main window's right-click legend menu and checks which entries it offers and enables,
 * and what saving, printing, exporting and the roles window do. SetUp swaps the menu's dialogs for
 * AnsweringDialogs, so each test sets the answer fields, calls rightClick, then checks what the
 * fake recorded, the files written and the desktop messages. The entries, names and title the menu
 * shows are compared with the LegendMenu and WiringCheck constants. RolesWindowTest writes an
 * encoder codeset to default.pxz first. Its openRoles queues an answer on the menu's modal, so the
 * roles window is worked while it is shown.
 */
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QTextStream>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "AppFixture.h"
#include "PdfText.h"
#include "cli/ToolCommandLine.h"
#include "keys/RolesFile.h"
#include "keys/ScanCodes.h"
#include "mainwindow/LegendMenu.h"
#include "mainwindow/WiringCheck.h"
#include "roles/RolesWindow.h"
#include "state/CodesetFile.h"

namespace pallix::test {
namespace {

// Answers the legend's menu, file chooser and print dialog as a user would, and records them.
class AnsweringDialogs : public LegendDialogs {
public:
    // Records the menu as shown before triggering anything, so entries holds the last menu even
    // when the chosen action opens another dialog. A choice that is disabled or absent triggers
    // nothing, which is how the tests show that greyed entries do nothing.
    void popUp(QMenu& menu, QPoint) override {
        // Only the last menu is kept: each pop-up replaces what an earlier right click recorded.
        entries.clear();
        for (QAction* action : menu.actions())
            if (!action->isSeparator()) entries.emplace_back(action->text(), action->isEnabled());
        for (QAction* action : menu.actions())
            if (action->text() == choose && action->isEnabled()) action->trigger();
    }
    // Keeps the name the menu offers in proposed and gives back fileName, whose empty value stands
    // for a cancelled chooser.
    QString saveFileName(QWidget*, const QString& offered) override {
        proposed = offered;
        return fileName;
    }
    bool setUpPrinter(QPrinter& printer, QWidget*) override {
        // Counted before the answer, so a cancelled dialog counts too: the print test expects 1
        // after a cancel, then 2.
        ++printDialogs;
        if (printTo.isEmpty()) return false;  // cancelled
        // Printing goes to a PDF file at printTo, so the tests can read back what was printed.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printTo);
        return true;
    }
    QString exportFileName(QWidget*, const QString& title, const QString&,
                           const QString& offered) override {
        // Both the title and the offered path are kept, so the export test can check each export's
        // wording and default location.
        exportTitle = title;
        proposed = offered;
        return fileName;
    }

    QString choose;    // the entry to choose in the menu, if it is enabled
    QString fileName;  // the chooser's answer; empty: cancelled
    QString printTo;   // a PDF file that stands for the printer; empty: cancelled
    std::vector<std::pair<QString, bool>> entries;  // the last menu: text, enabled
    // The last name offered by the save or export chooser; it stays empty until a chooser opens,
    // so an empty value shows that none opened.
    QString proposed;
    QString exportTitle;
    int printDialogs = 0;
};

class LegendMenuTest : public AppFixture {
protected:
    void SetUp() override {
        // startAndActivate reports a problem as true, so false means the program started; the menu
        // needs the device ready.
        ASSERT_FALSE(startAndActivate());
        ASSERT_EQ(app->window.status(), status::kReady);
        auto answering = std::make_unique<AnsweringDialogs>();
        // A raw pointer is kept before ownership moves to the legend menu, so tests can set
        // answers on the object the menu really uses.
        dialogs = answering.get();
        app->legendMenu.dialogs = std::move(answering);
        ASSERT_TRUE(out.isValid());
    }

    // A right click on a control of the face.
    void rightClick(QWidget* control, const QString& choose = {}) {
        // An empty choice opens the menu without picking an entry, for tests that only look at the
        // entries.
        dialogs->choose = choose;
        QContextMenuEvent event(QContextMenuEvent::Mouse, control->rect().center(),
                                control->mapToGlobal(control->rect().center()));
        // sendEvent delivers at once, so the menu has been shown and answered, and any chosen
        // action has run, by the time rightClick returns.
        QApplication::sendEvent(control, &event);
    }

    void chooseCodeset(char letter) {
        // The letter picks the selector button by its offset from 'A': 'C' clicks imgPS[2].
        click(app->window.imgPS[static_cast<std::size_t>(letter - 'A')]);
    }

    using Entries = std::vector<std::pair<QString, bool>>;
    // The roles window needs no codeset chosen, only a device at rest; the wiring check needs
    // the device connected as well (by default: whenever the roles window may open).
    static Entries entries(bool enabled, bool roles = true, std::optional<bool> check = {}) {
        // The six entries in menu order; enabled covers save, print and both exports, and the
        // wiring check follows roles unless given. For example entries(true, true, false) is a
        // chosen codeset and a device at rest but not connected.
        return {
            {LegendMenu::kSaveLegend, enabled}, {LegendMenu::kPrintLegend, enabled},
            {LegendMenu::kPanelRoles, roles},   {WiringCheck::kCheckWiring, check.value_or(roles)},
            {LegendMenu::kExportMame, enabled}, {LegendMenu::kExportRetroArch, enabled}};
    }

    AnsweringDialogs* dialogs = nullptr;
    QTemporaryDir out;
};

// Without a codeset only the roles window and wiring check are offered, on each of the three
// controls; after choosing C every entry is enabled.
TEST_F(LegendMenuTest, TheEntriesAreGreyedWhileNoCodesetIsChosenOrTheDeviceIsBusy) {
    for (QWidget* control :
         {static_cast<QWidget*>(app->window.Label1), static_cast<QWidget*>(app->window.imgLaunch),
          static_cast<QWidget*>(&app->window)}) {
        dialogs->entries.clear();
        rightClick(control);
        EXPECT_EQ(dialogs->entries, entries(false)) << control->objectName().toStdString();
    }
    chooseCodeset('C');
    rightClick(app->window.img_LaunchDark);
    EXPECT_EQ(dialogs->entries, entries(true));

    // Any non-zero DeviceBusy counts as busy; choosing Save then opens no chooser, as the empty
    // proposed shows.
    app->connection.DeviceBusy = -1;
    rightClick(app->window.Label1, LegendMenu::kSaveLegend);
    EXPECT_EQ(dialogs->entries, entries(false, false));
    EXPECT_EQ(dialogs->proposed, QString());  // nothing was offered to save
    app->connection.DeviceBusy = 0;
    {
        // While this exchange object lives in the block, the menu greys the same entries as when
        // the device is busy.
        const Connection::Exchange exchange(app->connection);
        rightClick(app->window.Label1);
        EXPECT_EQ(dialogs->entries, entries(false, false));
    }
    // Not connected: the wiring check could upload nothing.
    app->window.setStatus(status::kFailed);
    // Choosing the greyed wiring check must neither open its window nor give a message.
    rightClick(app->window.Label1, WiringCheck::kCheckWiring);
    EXPECT_EQ(dialogs->entries, entries(true, true, false));
    EXPECT_EQ(app->wiringCheck.modal.shown, 0);
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(LegendMenuTest, SaveLegendWritesAPdfOrAPictureByTheChosenName) {
    // Each case saves by menu; the offered name ends in the chosen codeset's legend PDF even for
    // the cancel and for the names that fail.
    chooseCodeset('C');
    const QString pdf = out.filePath(QStringLiteral("panel.pdf"));
    const QString png = out.filePath(QStringLiteral("panel.png"));
    const struct {
        QString fileName;
        const char* problem;  // a part of the message; nothing when it is saved or cancelled
    } cases[] = {
        {pdf, nullptr},
        {png, nullptr},
        {QString(), nullptr},  // cancelled
        {out.filePath(QStringLiteral("panel.doc")), "ends neither in .pdf nor in .png"},
        {out.filePath(QStringLiteral("missing/panel.pdf")), "could not be written to"},
    };
    for (const auto& c : cases) {
        desktop.messages.clear();
        dialogs->fileName = c.fileName;
        rightClick(app->window.Label1, LegendMenu::kSaveLegend);
        EXPECT_TRUE(dialogs->proposed.endsWith(QStringLiteral("/Codeset C legend.pdf")))
            << dialogs->proposed;
        if (c.problem) {
            ASSERT_EQ(desktop.messages.size(), 1u) << c.fileName;
            EXPECT_TRUE(
                desktop.messages[0].text.startsWith(QStringLiteral("The legend was not saved")));
            EXPECT_TRUE(desktop.messages[0].text.contains(QLatin1String(c.problem)))
                << desktop.messages[0].text;
            EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::Warning);
        } else {
            EXPECT_TRUE(desktop.messages.empty()) << c.fileName;
        }
    }
    // The picture is checked by width only, at least 1600 pixels.
    EXPECT_GE(QImage(png).width(), 1600);
    // Exactly two files: the cancel, the wrong ending and the missing folder leave nothing behind.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList({"panel.pdf", "panel.png"}));
    // The checks above still count; only the text check needs the PDF text tool.
    if (!pdfTextInstalled()) GTEST_SKIP() << kNoPdfText;
    EXPECT_TRUE(pdfText(pdf)->contains(QStringLiteral("Codeset C: ") + app->codeset.CodesetName));
}

TEST_F(LegendMenuTest, PrintLegendPrintsTheCodesetShownInTheSelector) {
    chooseCodeset('B');
    // printTo starts empty, so this print dialog is cancelled and nothing is written.
    rightClick(app->window.Label1, LegendMenu::kPrintLegend);  // the dialog cancelled
    EXPECT_EQ(dialogs->printDialogs, 1);
    EXPECT_TRUE(QDir(out.path()).isEmpty());

    dialogs->printTo = out.filePath(QStringLiteral("printed.pdf"));
    rightClick(app->window.Label1, LegendMenu::kPrintLegend);
    EXPECT_EQ(dialogs->printDialogs, 2);
    // More than 1000 bytes shows that a legend was printed into the file, not just an empty file.
    EXPECT_GT(QFileInfo(dialogs->printTo).size(), 1000);
    EXPECT_TRUE(desktop.messages.empty());
    if (!pdfTextInstalled()) GTEST_SKIP() << kNoPdfText;
    EXPECT_TRUE(pdfText(dialogs->printTo)
                    ->contains(QStringLiteral("Codeset B: ") + app->codeset.CodesetName));
}

// Printing to a file writes it as saving does: a PDF document whatever its name, and never
// through a link to a device, which is reported instead.
TEST_F(LegendMenuTest, PrintingToAFileWritesItAsSavingDoes) {
    // The name has no .pdf ending, yet the file must start with the PDF header.
    chooseCodeset('B');
    dialogs->printTo = out.filePath(QStringLiteral("printed"));
    rightClick(app->window.Label1, LegendMenu::kPrintLegend);
    QFile printed(dialogs->printTo);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_EQ(printed.read(5), QByteArray("%PDF-"));
    EXPECT_TRUE(desktop.messages.empty());

    dialogs->printTo = out.filePath(QStringLiteral("null.pdf"));
    // A symbolic link to /dev/null stands in the printer's place; printing through it must be
    // reported and must leave the link and /dev/null as they were.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), dialogs->printTo));
    rightClick(app->window.Label1, LegendMenu::kPrintLegend);
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages.front().text.contains(QStringLiteral("not printed")))
        << desktop.messages.front().text;
    EXPECT_TRUE(QFileInfo(dialogs->printTo).isSymLink());
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/null")).isFile());
}

// The exports write what the command line writes, and say what the file leaves out.
TEST_F(LegendMenuTest, TheExportsWriteTheCommandLinesFilesAndShowTheirReport) {
    // For each case the codeset is exported by the menu, then the same command line runs on the
    // same letter, and both files must match byte for byte.
    const struct {
        char letter;
        const char* command;
        const char* title;
        const char* proposed;  // the end of the path offered
        const char* reported;  // a line of the report
    } cases[] = {
        {'A', "--export-mame", "Export for MAME", "/.mame/ctrlr/pallix.cfg",
         "- A key that MAME keeps for itself: Enter from S (normal), B (shifted), 2 (shifted), S "
         "(shifted) with L Alt from 2 (normal): MAME's Toggle Fullscreen."},
        {'B', "--export-retroarch", "Export for RetroArch", "/.config/retroarch/pallix.cfg",
         "- A key that RetroArch keeps for itself: Space from 1 (normal): RetroArch's "
         "Fast-Forward."},
    };
    for (const auto& c : cases) {
        chooseCodeset(c.letter);
        desktop.messages.clear();
        const QString command = QString::fromLatin1(c.command);
        dialogs->fileName = out.filePath(command + QStringLiteral(".cfg"));
        // The menu entry is picked from the case's command, so one table drives both exports.
        rightClick(app->window.Label1, command == QLatin1String("--export-mame")
                                           ? LegendMenu::kExportMame
                                           : LegendMenu::kExportRetroArch);
        EXPECT_EQ(dialogs->exportTitle, QLatin1String(c.title));
        EXPECT_TRUE(dialogs->proposed.endsWith(QLatin1String(c.proposed))) << dialogs->proposed;

        const QString byCommandLine = out.filePath(command + QStringLiteral("-cli.cfg"));
        QString said;
        // Both of the command line's streams write into said, so any output shows up in a failure.
        QTextStream cliOut(&said), cliErr(&said);
        ASSERT_EQ(cli::run({QStringLiteral("pallix-uploader"), command, QString(QChar(c.letter)),
                            byCommandLine},
                           folder.path(), cliOut, cliErr),
                  cli::kDone)
            << said;
        QFile written(dialogs->fileName), expected(byCommandLine);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), expected.readAll()) << command.toStdString();

        ASSERT_EQ(desktop.messages.size(), 1u);
        const QString& text = desktop.messages[0].text;
        // The report names the codeset's letter, then must include the case's line about a key the
        // emulator keeps for itself.
        EXPECT_TRUE(text.startsWith(QStringLiteral("Codeset %1 was written for").arg(c.letter)))
            << text;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reported))) << text;
    }
}

// The roles window: the encoder's codeset (default.pxz) tells the panel's keys apart.
class RolesWindowTest : public LegendMenuTest {
protected:
    void SetUp() override {
        // The encoder's codeset maps inputs to scan codes: 30 to 58, 38 to 64, 33 to 57, and 24,
        // 56 and 65 all to 44. The key test reads these as L Ctrl, R Ctl, R Shft and L Shift.
        LegendMenuTest::SetUp();
        // L and R Ctrl, L and R Shift, and L Shift on two more inputs.
        Codeset sent;
        sent.CodesetName = QStringLiteral("PANEL");
        sent.LaunchTarget = kNoLaunchTarget;
        for (const auto& [input, key] : {std::pair{30, 58}, std::pair{38, 64}, std::pair{24, 44},
                                         std::pair{56, 44}, std::pair{65, 44}, std::pair{33, 57}})
            sent.KeyPos[std::size_t(input)] = short(key);
        // The result is checked before its bytes are dereferenced.
        const codesetfile::SerializeResult bytes = codesetfile::serialize(sent);
        ASSERT_TRUE(bytes.ok());
        QFile file(folder.configPath() + QStringLiteral("default.pxz"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*bytes.bytes);
    }

    // Opens the roles window from the menu and lets `act` work it.
    void openRoles(const std::function<void(RolesWindow&)>& act) {
        // act is captured by reference: the modal must answer before openRoles returns, and the
        // check that the queue is empty shows the window was opened.
        app->legendMenu.modal.answers.push_back([&act](QWidget& shown) {
            auto* window = dynamic_cast<RolesWindow*>(&shown);
            ASSERT_NE(window, nullptr);
            act(*window);
        });
        rightClick(app->window.Label1, LegendMenu::kPanelRoles);
        EXPECT_TRUE(app->legendMenu.modal.answers.empty());
    }

    static std::set<int> marked(const RolesWindow& window) {
        // Collects the indices from 0 to kInputs - 1 whose mark is set.
        std::set<int> inputs;
        for (int input = 0; input < Codeset::kInputs; ++input)
            if (window.marks().marked[std::size_t(input)]) inputs.insert(input);
        return inputs;
    }
};

// Each key is sent to the role list, not the window, with the merged Qt key and the native scan
// code. Only the scan code tells left from right Ctrl.
TEST_F(RolesWindowTest, APanelKeyMarksEveryInputThatSendsItWithLeftAndRightApart) {
    const struct {
        int position;  // the key pressed, by its scan code
        Qt::Key merged;
        std::set<int> inputs;
        const char* said;
    } cases[] = {
        {58, Qt::Key_Control, {30}, "L Ctrl is sent by 1 (normal): marked and chosen."},
        {64, Qt::Key_Control, {38}, "R Ctl is sent by Q (normal): marked and chosen."},
        {57, Qt::Key_Shift, {33}, "R Shft is sent by X (normal): marked and chosen."},
        {44,
         Qt::Key_Shift,
         {24, 56, 65},
         "L Shift stands on 3 inputs: 4 (normal), 4 (shifted), X (shifted). All of them are "
         "marked; 4 (normal) is chosen."},
        {61, Qt::Key_Space, {}, "Space is sent by no input of the encoder's codeset"},
    };
    openRoles([&](RolesWindow& window) {
        for (const auto& c : cases) {
            // The focus may be on any control: the key is the panel's, never the control's.
            QKeyEvent press(QEvent::KeyPress, c.merged, Qt::NoModifier,
                            keys::nativeScanCode(c.position), 0, 0);
            QApplication::sendEvent(window.roleChoice, &press);
            EXPECT_EQ(marked(window), c.inputs) << c.said;
            EXPECT_TRUE(window.status->text().startsWith(QLatin1String(c.said)))
                << window.status->text().toStdString();
            if (!c.inputs.empty()) {
                // With several inputs the lowest is chosen: for L Shift {24, 56, 65} gives 24 in
                // both the marks and the input list.
                EXPECT_EQ(window.marks().chosen, *c.inputs.begin());
                EXPECT_EQ(window.inputChoice->currentData().toInt(), *c.inputs.begin());
            }
        }
    });
}

TEST_F(RolesWindowTest, ARoleChosenIsSavedAndOpensAgain) {
    // Input 30 gets the pause command by its panel key (L Ctrl, scan code 58); input 7 gets player
    // 3's second button by the input list.
    const roles::Role pause = roles::commandRole(roles::Command::Pause);
    const roles::Role button = roles::playerRole(3, roles::Action::Button2);
    openRoles([&](RolesWindow& window) {
        // Input 30 by its key on the panel, then input 7 (U2) from the list.
        for (const auto& [input, role] : {std::pair{30, pause}, std::pair{7, button}}) {
            if (input == 30) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier,
                                keys::nativeScanCode(58), 0, 0);
                QApplication::sendEvent(&window, &press);
            } else {
                const int index = window.inputChoice->findData(input);
                window.inputChoice->setCurrentIndex(index);
                // setCurrentIndex does not emit activated, which a user's choice does, so it is
                // emitted here as the window would receive it.
                emit window.inputChoice->activated(index);
            }
            const int index = window.roleChoice->findData(role);
            window.roleChoice->setCurrentIndex(index);
            emit window.roleChoice->activated(index);
        }
        // Save is enabled after a change, and disabled again once the roles are written.
        EXPECT_TRUE(window.saveButton->isEnabled());
        window.saveButton->click();
        EXPECT_FALSE(window.saveButton->isEnabled());
    });
    const roles::RolesRead read = roles::readRolesFile(roles::rolesFilePath(folder.path()));
    ASSERT_TRUE(read.fromFile) << read.problem.toStdString();
    // The file must hold the defaults with exactly the two chosen roles changed.
    roles::InputRoles expected = roles::defaults();
    expected[30] = pause;
    expected[7] = button;
    EXPECT_EQ(read.roles, expected);
    // Reopening must read the saved roles back, and choosing input 7 must show its button role
    // again.
    openRoles([&](RolesWindow& window) {
        EXPECT_EQ(window.roles(), expected);
        const int index = window.inputChoice->findData(7);
        window.inputChoice->setCurrentIndex(index);
        emit window.inputChoice->activated(index);
        EXPECT_EQ(window.roleChoice->currentData().toInt(), button);
    });
    EXPECT_TRUE(desktop.messages.empty());
}

}  // namespace
}  // namespace pallix::test
