/*
 * Builds the main window's right-click menu and carries out its entries: saving or printing the
 * legend of the chosen codeset, the panel roles window, the wiring check, and export files for
 * MAME and RetroArch. Every dialog goes through the LegendDialogs interface, whose Qt form
 * makeLegendDialogs creates for the constructor. An entry is enabled from LegendAvailable or
 * deviceBusy when the menu opens, and each action checks again and beeps if the state has changed
 * since. The input roles come from the roles file in the program's folder; a problem reading it is
 * shown as a warning and the action still goes on.
 */
#include "LegendMenu.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

#include "WiringCheck.h"
#include "face/Pallix.h"
#include "keys/RolesFile.h"
#include "legend/Legend.h"
#include "link/Connection.h"
#include "platform/Desktop.h"
#include "roles/RolesWindow.h"
#include "state/Codeset.h"

namespace pallix {

const QString LegendMenu::kSaveLegend = QStringLiteral("Save Legend…");
const QString LegendMenu::kPrintLegend = QStringLiteral("Print Legend…");
const QString LegendMenu::kPanelRoles = QStringLiteral("Panel Roles…");
const QString LegendMenu::kExportMame = QStringLiteral("Export for MAME…");
const QString LegendMenu::kExportRetroArch = QStringLiteral("Export for RetroArch…");

namespace {

// The filterSelected handler compares the chosen filter with these exact texts, so the name
// filters and this comparison must stay the same strings.
const QString kPdfFilter = QStringLiteral("PDF document (*.pdf)");
const QString kPngFilter = QStringLiteral("PNG picture (*.png)");

class QtLegendDialogs : public LegendDialogs {
public:
    void popUp(QMenu& menu, QPoint globalPosition) override { menu.exec(globalPosition); }

    QString saveFileName(QWidget* parent, const QString& proposed) override {
        QFileDialog chooser(parent, QStringLiteral("Save Legend"));
        chooser.setAcceptMode(QFileDialog::AcceptSave);
        chooser.setNameFilters({kPdfFilter, kPngFilter});
        chooser.setDefaultSuffix(QStringLiteral("pdf"));
        // Switching the filter switches the default suffix, so a name typed without an ending gets
        // ".png" under the PNG filter and ".pdf" otherwise; the chooser as context object ends the
        // connection with the dialog.
        QObject::connect(&chooser, &QFileDialog::filterSelected, &chooser,
                         [&chooser](const QString& filter) {
                             chooser.setDefaultSuffix(filter == kPngFilter ? QStringLiteral("png")
                                                                           : QStringLiteral("pdf"));
                         });
        chooser.selectFile(proposed);
        // Cancelling, or accepting with nothing selected, gives an empty string, which every
        // caller reads as "nothing chosen" and stops.
        if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
        return chooser.selectedFiles().front();
    }

    bool setUpPrinter(QPrinter& printer, QWidget* parent) override {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Print Legend"));
        return dialog.exec() == QDialog::Accepted;
    }

    QString exportFileName(QWidget* parent, const QString& title, const QString& filter,
                           const QString& proposed) override {
        QFileDialog chooser(parent, title);
        chooser.setAcceptMode(QFileDialog::AcceptSave);
        chooser.setNameFilters({filter, QStringLiteral("Any file (*)")});
        // The suffix is "cfg" whichever filter is chosen, including "Any file", so a name without
        // an ending always gets ".cfg".
        chooser.setDefaultSuffix(QStringLiteral("cfg"));
        chooser.selectFile(proposed);
        if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
        return chooser.selectedFiles().front();
    }
};

}  // namespace

std::unique_ptr<LegendDialogs> makeLegendDialogs() {
    return std::make_unique<QtLegendDialogs>();
}

LegendMenu::LegendMenu(Pallix& window, const Codeset& codeset, const CodesetStore& store,
                       Connection& connection, Desktop& desktop, EventPump& pump,
                       QString programDir)
    : dialogs(makeLegendDialogs()),
      modal(pump),
      window_(window),
      codeset_(codeset),
      store_(store),
      connection_(connection),
      desktop_(desktop),
      rolesPath_(roles::rolesFilePath(programDir)) {
    // Children of the face that have no menu of their own pass a right click on to the window.
    window_.setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the window's coordinates; ContextMenu maps it to the screen before
    // the menu pops up.
    QObject::connect(&window_, &QWidget::customContextMenuRequested,
                     [this](QPoint position) { ContextMenu(position); });
}

LegendMenu::~LegendMenu() = default;

bool LegendMenu::deviceBusy() const {
    // Busy while an exchange with the device runs or while DeviceBusy is anything but 0.
    return connection_.exchangeRunning() || connection_.DeviceBusy != 0;
}

bool LegendMenu::LegendAvailable() const {
    // The label must show a codeset letter, and that letter must be the loaded codeset: label "C"
    // with CurrentSet "C" passes, while label "C" with CurrentSet "D" disables the legend entries
    // even when the device is idle.
    const bool chosen = CodesetStore::isCodesetLetter(window_.lbl_CSelect->text()) &&
                        codeset_.CurrentSet == window_.lbl_CSelect->text();
    return chosen && !deviceBusy();
}

void LegendMenu::ContextMenu(QPoint position) {
    QMenu menu(&window_);
    const bool available = LegendAvailable();
    // Each action belongs to the stack menu, so actions and their connections end once popUp
    // returns; a triggered action runs while the menu still exists.
    const auto entry = [&](const QString& text, bool enabled, auto act) {
        QAction* action = menu.addAction(text);
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, act);
    };
    entry(kSaveLegend, available, [this] { SaveLegend(); });
    entry(kPrintLegend, available, [this] { PrintLegend(); });
    menu.addSeparator();
    // Panel roles needs no chosen codeset, only a device that is not busy.
    entry(kPanelRoles, !deviceBusy(), [this] { PanelRoles(); });
    // The wiring entry appears only once a WiringCheck has been attached through `wiring`, and its
    // enabled state comes from that check.
    if (wiring)
        entry(WiringCheck::kCheckWiring, wiring->available(), [this] { wiring->CheckWiring(); });
    entry(kExportMame, available, [this] { Export(emulators::Emulator::Mame); });
    entry(kExportRetroArch, available, [this] { Export(emulators::Emulator::RetroArch); });
    dialogs->popUp(menu, window_.mapToGlobal(position));
}

roles::InputRoles LegendMenu::readRoles() {
    const roles::RolesRead read = roles::readRolesFile(rolesPath_);
    // The warning does not stop the caller: the roles read, whatever they are, are returned and
    // used.
    if (!read.problem.isEmpty()) desktop_.message(read.problem, Desktop::Icon::Warning);
    return read.roles;
}

void LegendMenu::PanelRoles() {
    if (deviceBusy()) {
        desktop_.beep();
        return;
    }
    // The keys are told through the codeset that the encoder received last.
    const CodesetRead encoder = store_.ReadDefaultCodeset();
    RolesWindow window(encoder.codeset, encoder.problem, roles::readRolesFile(rolesPath_),
                       rolesPath_, desktop_);
    // The roles window opens at the main window's position and runs modally through the event
    // pump; PanelRoles returns only after it closes.
    window.move(window_.pos());
    modal.exec(window);
}

void LegendMenu::Export(emulators::Emulator emulator) {
    if (!LegendAvailable()) {
        desktop_.beep();
        return;
    }
    const bool mame = emulator == emulators::Emulator::Mame;
    const QString program = emulators::programName(emulator);
    // Where each emulator looks for such a file on Linux.
    const QString proposed =
        QDir::home().filePath(mame ? QStringLiteral(".mame/ctrlr/pallix.cfg")
                                   : QStringLiteral(".config/retroarch/pallix.cfg"));
    const QString path =
        dialogs->exportFileName(&window_, QStringLiteral("Export for %1").arg(program),
                                mame ? QStringLiteral("MAME controller file (*.cfg)")
                                     : QStringLiteral("RetroArch configuration (*.cfg)"),
                                proposed);
    if (path.isEmpty()) return;
    const emulators::Written written =
        emulators::writeExport(emulator, codeset_, readRoles(), path);
    QStringList report;
    // Each line is a copy, so capitalising its first letter leaves the report itself unchanged;
    // empty lines are kept, only without the capital.
    for (QString line : emulators::report(emulator, written.result)) {
        if (!line.isEmpty()) line[0] = line[0].toUpper();
        report << QStringLiteral("- ") + line;
    }
    // Each line of the report says what it is about.
    const QString said = report.isEmpty() ? QString() : QStringLiteral("\n\n") + report.join(u'\n');
    if (!written.problem.isEmpty()) {
        QString problem = written.problem;
        // Indexing is sound here because the problem text was just checked to be non-empty.
        problem[0] = problem[0].toUpper();
        desktop_.message(QStringLiteral("Codeset %1 was not exported for %2. %3\nChoose a folder "
                                        "that may be written to, then export again.")
                                 .arg(codeset_.CurrentSet, program, problem) +
                             said,
                         Desktop::Icon::Warning);
        return;
    }
    desktop_.message(QStringLiteral("Codeset %1 was written for %2 to %3.")
                             .arg(codeset_.CurrentSet, program, path) +
                         said,
                     report.isEmpty() ? Desktop::Icon::Information : Desktop::Icon::Warning);
}

void LegendMenu::SaveLegend() {
    if (!LegendAvailable()) {
        desktop_.beep();
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // For codeset C the proposal is "Codeset C legend.pdf" in the user's documents folder.
    const QString proposed =
        QDir(folder).filePath(QStringLiteral("Codeset %1 legend.pdf").arg(codeset_.CurrentSet));
    const QString path = dialogs->saveFileName(&window_, proposed);
    if (path.isEmpty()) return;
    const std::optional<QString> problem =
        legend::writeLegendFile(codeset_, readRoles(), path, legend::pageSizeFor(QLocale()));
    // No problem means the file was written; success shows no message.
    if (!problem) return;
    desktop_.message(
        QStringLiteral("The legend was not saved: %1.\n").arg(*problem) +
            (legend::fileKindOf(path)
                 ? QStringLiteral("Any file of that name was left as it was. Choose a folder "
                                  "that may be written to, then save the legend again.")
                 : QStringLiteral("Choose a name ending in .pdf for a PDF document or in .png "
                                  "for a picture, then save the legend again.")),
        Desktop::Icon::Warning);
}

void LegendMenu::PrintLegend() {
    if (!LegendAvailable()) {
        desktop_.beep();
        return;
    }
    // The page size follows the user's locale, and the legend is laid out in landscape.
    const QPageSize page = legend::pageSizeFor(QLocale());
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(page);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(QStringLiteral("Codeset %1 legend").arg(codeset_.CurrentSet));
    printer.setCreator(kAppTitle);
    if (!dialogs->setUpPrinter(printer, &window_)) return;
    // Printing to a file writes it as every file of the program is written.
    if (const QString file = printer.outputFileName(); !file.isEmpty()) {
        const std::optional<QString> problem = legend::writeLegendFile(
            codeset_, readRoles(), file, printer.pageLayout().pageSize(), legend::FileKind::Pdf);
        if (problem)
            desktop_.message(QStringLiteral("The legend was not printed: %1.\nAny file of that "
                                            "name was left as it was. Choose a folder that may be "
                                            "written to, then print the legend again.")
                                 .arg(*problem),
                             Desktop::Icon::Warning);
        return;
    }
    QPainter painter;
    // begin fails when the printer cannot be started; nothing is drawn then, and end is never
    // called.
    if (!painter.begin(&printer)) {
        desktop_.message(QStringLiteral("The legend could not be printed: the printer could not "
                                        "be started.\nCheck that the printer is ready, then print "
                                        "the legend again."),
                         Desktop::Icon::Warning);
        return;
    }
    legend::drawLegend(painter,
                       QRectF(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size()),
                       codeset_, readRoles(), printer.pageLayout().pageSize());
    painter.end();
}

}  // namespace pallix
