#include "LegendMenu.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

#include "face/Pallix.h"
#include "legend/Legend.h"
#include "link/Connection.h"
#include "platform/Desktop.h"
#include "state/Codeset.h"

namespace pallix {

const QString LegendMenu::kSaveLegend = QStringLiteral("Save Legend…");
const QString LegendMenu::kPrintLegend = QStringLiteral("Print Legend…");

namespace {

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
        QObject::connect(&chooser, &QFileDialog::filterSelected, &chooser,
                         [&chooser](const QString& filter) {
                             chooser.setDefaultSuffix(filter == kPngFilter ? QStringLiteral("png")
                                                                           : QStringLiteral("pdf"));
                         });
        chooser.selectFile(proposed);
        if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
        return chooser.selectedFiles().front();
    }

    bool setUpPrinter(QPrinter& printer, QWidget* parent) override {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Print Legend"));
        return dialog.exec() == QDialog::Accepted;
    }
};

}  // namespace

std::unique_ptr<LegendDialogs> makeLegendDialogs() {
    return std::make_unique<QtLegendDialogs>();
}

LegendMenu::LegendMenu(Pallix& window, const Codeset& codeset, Connection& connection,
                       Desktop& desktop)
    : dialogs(makeLegendDialogs()),
      window_(window),
      codeset_(codeset),
      connection_(connection),
      desktop_(desktop) {
    // Children of the face that have no menu of their own pass a right click on to the window.
    window_.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&window_, &QWidget::customContextMenuRequested,
                     [this](QPoint position) { ContextMenu(position); });
}

LegendMenu::~LegendMenu() = default;

bool LegendMenu::LegendAvailable() const {
    const bool chosen = CodesetStore::isCodesetLetter(window_.lbl_CSelect->text()) &&
                        codeset_.CurrentSet == window_.lbl_CSelect->text();
    const bool busy = connection_.exchangeRunning() || connection_.DeviceBusy != 0;
    return chosen && !busy;
}

void LegendMenu::ContextMenu(QPoint position) {
    QMenu menu(&window_);
    QAction* save = menu.addAction(kSaveLegend);
    QAction* print = menu.addAction(kPrintLegend);
    const bool available = LegendAvailable();
    save->setEnabled(available);
    print->setEnabled(available);
    QObject::connect(save, &QAction::triggered, [this] { SaveLegend(); });
    QObject::connect(print, &QAction::triggered, [this] { PrintLegend(); });
    dialogs->popUp(menu, window_.mapToGlobal(position));
}

void LegendMenu::SaveLegend() {
    if (!LegendAvailable()) {
        desktop_.beep();
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString proposed =
        QDir(folder).filePath(QStringLiteral("Codeset %1 legend.pdf").arg(codeset_.CurrentSet));
    const QString path = dialogs->saveFileName(&window_, proposed);
    if (path.isEmpty()) return;
    const std::optional<QString> problem =
        legend::writeLegendFile(codeset_, path, legend::pageSizeFor(QLocale()));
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
            codeset_, file, printer.pageLayout().pageSize(), legend::FileKind::Pdf);
        if (problem)
            desktop_.message(QStringLiteral("The legend was not printed: %1.\nAny file of that "
                                            "name was left as it was. Choose a folder that may be "
                                            "written to, then print the legend again.")
                                 .arg(*problem),
                             Desktop::Icon::Warning);
        return;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        desktop_.message(QStringLiteral("The legend could not be printed: the printer could not "
                                        "be started.\nCheck that the printer is ready, then print "
                                        "the legend again."),
                         Desktop::Icon::Warning);
        return;
    }
    legend::drawLegend(painter,
                       QRectF(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size()),
                       codeset_, printer.pageLayout().pageSize());
    painter.end();
}

}  // namespace pallix
