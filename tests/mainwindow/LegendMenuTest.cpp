#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPrinter>
#include <optional>
#include <utility>
#include <vector>

#include "AppFixture.h"
#include "PdfText.h"
#include "mainwindow/LegendMenu.h"

namespace pallix::test {
namespace {

// Answers the legend's menu, file chooser and print dialog as a user would, and records them.
class AnsweringDialogs : public LegendDialogs {
public:
    void popUp(QMenu& menu, QPoint) override {
        entries.clear();
        for (QAction* action : menu.actions())
            entries.emplace_back(action->text(), action->isEnabled());
        for (QAction* action : menu.actions())
            if (action->text() == choose && action->isEnabled()) action->trigger();
    }
    QString saveFileName(QWidget*, const QString& offered) override {
        proposed = offered;
        return fileName;
    }
    bool setUpPrinter(QPrinter& printer, QWidget*) override {
        ++printDialogs;
        if (printTo.isEmpty()) return false;  // cancelled
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printTo);
        return true;
    }

    QString choose;    // the entry to choose in the menu, if it is enabled
    QString fileName;  // the chooser's answer; empty: cancelled
    QString printTo;   // a PDF file that stands for the printer; empty: cancelled
    std::vector<std::pair<QString, bool>> entries;  // the last menu: text, enabled
    QString proposed;
    int printDialogs = 0;
};

class LegendMenuTest : public AppFixture {
protected:
    void SetUp() override {
        ASSERT_FALSE(startAndActivate());
        ASSERT_EQ(app->window.status(), status::kReady);
        auto answering = std::make_unique<AnsweringDialogs>();
        dialogs = answering.get();
        app->legendMenu.dialogs = std::move(answering);
        ASSERT_TRUE(out.isValid());
    }

    // A right click on a control of the face.
    void rightClick(QWidget* control, const QString& choose = {}) {
        dialogs->choose = choose;
        QContextMenuEvent event(QContextMenuEvent::Mouse, control->rect().center(),
                                control->mapToGlobal(control->rect().center()));
        QApplication::sendEvent(control, &event);
    }

    void chooseCodeset(char letter) {
        click(app->window.imgPS[static_cast<std::size_t>(letter - 'A')]);
    }

    using Entries = std::vector<std::pair<QString, bool>>;
    static Entries entries(bool enabled) {
        return {{LegendMenu::kSaveLegend, enabled}, {LegendMenu::kPrintLegend, enabled}};
    }

    AnsweringDialogs* dialogs = nullptr;
    QTemporaryDir out;
};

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

    app->connection.DeviceBusy = -1;
    rightClick(app->window.Label1, LegendMenu::kSaveLegend);
    EXPECT_EQ(dialogs->entries, entries(false));
    EXPECT_EQ(dialogs->proposed, QString());  // nothing was offered to save
    app->connection.DeviceBusy = 0;
    {
        const Connection::Exchange exchange(app->connection);
        rightClick(app->window.Label1);
        EXPECT_EQ(dialogs->entries, entries(false));
    }
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(LegendMenuTest, SaveLegendWritesAPdfOrAPictureByTheChosenName) {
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
    EXPECT_GE(QImage(png).width(), 1600);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList({"panel.pdf", "panel.png"}));
    if (!pdfTextInstalled()) GTEST_SKIP() << kNoPdfText;
    EXPECT_TRUE(pdfText(pdf)->contains(QStringLiteral("Codeset C: ") + app->codeset.CodesetName));
}

TEST_F(LegendMenuTest, PrintLegendPrintsTheCodesetShownInTheSelector) {
    chooseCodeset('B');
    rightClick(app->window.Label1, LegendMenu::kPrintLegend);  // the dialog cancelled
    EXPECT_EQ(dialogs->printDialogs, 1);
    EXPECT_TRUE(QDir(out.path()).isEmpty());

    dialogs->printTo = out.filePath(QStringLiteral("printed.pdf"));
    rightClick(app->window.Label1, LegendMenu::kPrintLegend);
    EXPECT_EQ(dialogs->printDialogs, 2);
    EXPECT_GT(QFileInfo(dialogs->printTo).size(), 1000);
    EXPECT_TRUE(desktop.messages.empty());
    if (!pdfTextInstalled()) GTEST_SKIP() << kNoPdfText;
    EXPECT_TRUE(pdfText(dialogs->printTo)
                    ->contains(QStringLiteral("Codeset B: ") + app->codeset.CodesetName));
}

// Printing to a file writes it as saving does: a PDF document whatever its name, and never
// through a link to a device, which is reported instead.
TEST_F(LegendMenuTest, PrintingToAFileWritesItAsSavingDoes) {
    chooseCodeset('B');
    dialogs->printTo = out.filePath(QStringLiteral("printed"));
    rightClick(app->window.Label1, LegendMenu::kPrintLegend);
    QFile printed(dialogs->printTo);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_EQ(printed.read(5), QByteArray("%PDF-"));
    EXPECT_TRUE(desktop.messages.empty());

    dialogs->printTo = out.filePath(QStringLiteral("null.pdf"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), dialogs->printTo));
    rightClick(app->window.Label1, LegendMenu::kPrintLegend);
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages.front().text.contains(QStringLiteral("not printed")))
        << desktop.messages.front().text;
    EXPECT_TRUE(QFileInfo(dialogs->printTo).isSymLink());
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/null")).isFile());
}

}  // namespace
}  // namespace pallix::test
