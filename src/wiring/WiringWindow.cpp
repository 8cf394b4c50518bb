/*
 * Shows the board with the check codeset's keys and turns each key the panel sends into a mark on
 * it. A key event reaches panelKey through PanelKeys and is mapped from its scan code to key
 * positions, then to an input. pressed sets the held, marked and faulty flags in marks_, refreshes
 * the counts, the missing list and the fault list, and repaints the board; released only clears
 * the held flag. One TerminalControl per input lies over that input's box to give screen readers
 * its name and state, and report and saveReport put the same state into a text file.
 */
#include "WiringWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "CheckCodeset.h"
#include "keys/BoardTerminals.h"
#include "keys/Emulators.h"
#include "keys/KeyPositions.h"
#include "keys/ScanCodes.h"
#include "platform/Desktop.h"
#include "platform/PanelKeys.h"
#include "platform/RegularFile.h"
#include "platform/WindowFlags.h"

namespace pallix::wiring {
namespace {

// The board is the legend's page at one pixel a point, as in the roles window.
const QPageSize kBoardPage(QPageSize::A4);

// The inputs in the board's order: the top row then the bottom row, each terminal's normal input
// before its shifted one.
std::vector<int> boardOrder() {
    std::vector<int> inputs;
    for (const auto* row : {&board::kTopRow, &board::kBottomRow})
        for (const board::Terminal& t : *row) {
            inputs.push_back(t.normal);
            // Joystick terminals have no shifted input and add a single entry.
            if (t.shifted >= 0) inputs.push_back(t.shifted);
        }
    return inputs;
}

QString layerOf(int input) {
    const board::InputTerminal owner = board::terminalOf(input);
    // Terminals without a shifted input are the joystick's; on the others the owner's shifted flag
    // picks the layer.
    if (owner.terminal->shifted < 0) return QStringLiteral("joystick");
    return owner.shifted ? QStringLiteral("shifted") : QStringLiteral("normal");
}

QString keyCaption(int input) {
    return keys::find(checkKey(input))->caption;
}

}  // namespace

QString faultText(const Fault& fault) {
    return QStringLiteral("%1 and %2 light together: a short or a shared wire?")
        .arg(terminalLabel(fault.first), terminalLabel(fault.second));
}

CheckBoard::CheckBoard(const roles::InputRoles& roles, const legend::BoardMarks& marks,
                       QWidget* parent)
    : QWidget(parent), roles_(roles), marks_(marks) {
    // A4 turned on its side: the page's size in points, with width and height swapped, is the
    // board's size in pixels.
    setFixedSize(kBoardPage.sizePoints().transposed());
    setAccessibleName(tr("Panel board"));
    setAccessibleDescription(
        tr("The board's terminals with the check's key of each input; an input seen is marked."));
    // Where the boxes lie is known before the first paint, for the terminals' controls.
    QImage scratch(size(), QImage::Format_RGB32);
    // The scratch image is painted into and then dropped; only the boxes the drawing returns are
    // kept.
    QPainter painter(&scratch);
    boxes_ =
        legend::drawLegend(painter, QRectF(rect()), checkCodeset(), roles_, kBoardPage, marks_);
}

void CheckBoard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Each paint draws the legend again with the current marks and keeps the boxes it returns.
    boxes_ =
        legend::drawLegend(painter, QRectF(rect()), checkCodeset(), roles_, kBoardPage, marks_);
}

TerminalControl::TerminalControl(int input, QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    // The controls take neither focus nor the mouse: they exist for screen readers, and clicks
    // pass through to the board.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(terminalLabel(input));
    setAccessibleDescription(tr("Terminal %1, %2: the check sends %3")
                                 .arg(terminalLabel(input), layerOf(input), keyCaption(input)));
}

void TerminalControl::setSeen(bool seen) {
    // Screen readers are told only of a real change, so a second press of the same switch sends
    // them nothing.
    if (seen_ == seen) return;
    seen_ = seen;
    tellStateChanged(*this);
}

void TerminalControl::addAccessibleState(QAccessible::State& state) const {
    state.checkable = true;
    state.checked = seen_;
}

WiringWindow::WiringWindow(const roles::InputRoles& roles, const QString& putBack, EventPump& pump,
                           Desktop& desktop)
    : QWidget(nullptr, Qt::Window | kFixedSizeTitleBar),
      roles_(roles),
      pump_(pump),
      desktop_(desktop) {
    setWindowTitle(tr("Check Wiring"));
    board = new CheckBoard(roles_, marks_, this);
    for (int input = 0; input < Codeset::kInputs; ++input) {
        auto* control = new TerminalControl(input, board);
        // The board is the parent, so each control lies over its input's box as computed in the
        // board's constructor.
        control->setGeometry(board->boxes()[std::size_t(input)].toAlignedRect());
        terminals[std::size_t(input)] = control;
    }

    count = new QLabel(this);
    count->setAccessibleName(tr("Inputs seen"));
    notSeen = new QLabel(this);
    notSeen->setTextFormat(Qt::PlainText);
    notSeen->setWordWrap(true);
    notSeen->setAccessibleName(tr("Inputs not seen yet"));
    faults = new QLabel(this);
    faults->setTextFormat(Qt::PlainText);
    faults->setWordWrap(true);
    faults->setAccessibleName(tr("Faults"));
    QPalette red = faults->palette();
    red.setColor(QPalette::WindowText, QColor(190, 0, 0));
    faults->setPalette(red);
    status = new QLabel(this);
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    // Room for two lines is kept even for a one-line message.
    status->setMinimumHeight(2 * status->fontMetrics().lineSpacing());
    status->setAccessibleName(tr("What the last key did"));

    saveReportButton = new QPushButton(tr("Save Report…"), this);
    saveReportButton->setAccessibleName(tr("Save Report"));
    finishButton = new QPushButton(tr("Finish"), this);
    finishButton->setAccessibleName(tr("Finish"));
    // The Finish button's description and tooltip carry `putBack`, the same text that ends the
    // first status message.
    finishButton->setAccessibleDescription(putBack);
    finishButton->setToolTip(putBack);

    auto* controls = new QHBoxLayout;
    controls->addWidget(count);
    controls->addStretch();
    controls->addWidget(saveReportButton);
    controls->addWidget(finishButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(board);
    layout->addLayout(controls);
    layout->addWidget(notSeen);
    layout->addWidget(faults);
    layout->addWidget(status);
    // The window takes its contents' preferred size and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(saveReportButton, &QPushButton::clicked, this, &WiringWindow::saveReport);
    connect(finishButton, &QPushButton::clicked, this, &QWidget::close);

    // The file chooser is a replaceable member; the dialog returns an empty name when cancelled,
    // which saveReport treats as nothing to do.
    reportFileName = [](QWidget* parent, const QString& proposed) {
        return QFileDialog::getSaveFileName(parent, tr("Save Report"), proposed,
                                            tr("Text file (*.txt)"));
    };
    showCounts();
    setStatus(tr("Press each switch of the panel once (click into this window first if its keys "
                 "go elsewhere); hold the shift switch for the shifted layer. %1")
                  .arg(putBack));
    // Keys pressed anywhere in the window are the panel's.
    new PanelKeys(*this, [this](const QKeyEvent& key) { panelKey(key); });
}

int WiringWindow::seenCount() const {
    return int(std::count(marks_.marked.begin(), marks_.marked.end(), true));
}

void WiringWindow::panelKey(const QKeyEvent& event) {
    // Any event other than a key press counts as a release.
    const bool down = event.type() == QEvent::KeyPress;
    const std::vector<int> positions = keys::positionsOfScanCode(event.nativeScanCode());
    std::optional<int> input;
    // A scan code may stand for several key positions; the first that belongs to an input decides.
    for (int position : positions)
        if (!input) input = inputOfKey(position);
    if (input) {
        if (down)
            pressed(*input);
        else
            released(*input);
        return;
    }
    // The release of a key outside the check is ignored, so the message from its press stays.
    if (!down) return;
    const QString key = positions.empty() ? tr("A key of scan code %1").arg(event.nativeScanCode())
                                          : emulators::keyWords(positions.front());
    setStatus(tr("%1 is no key of the check: it comes from the PC's own keyboard, or from a "
                 "switch that sends something else. It is not counted.")
                  .arg(key));
}

void WiringWindow::pressed(int input) {
    const auto i = std::size_t(input);
    const Micros now = pump_.now();
    QStringList said;
    // Another input that went down a moment ago and is still held: one press lit both.
    for (int other = 0; other < Codeset::kInputs; ++other) {
        const auto o = std::size_t(other);
        // A fault needs the other input still held and pressed at most kTogether before this one;
        // a switch held longer and then joined by another counts as two separate presses.
        if (other == input || !marks_.held[o] || now - downSince_[o] > kTogether) continue;
        // A pair is stored once, whichever of the two came first, but both terminals are marked
        // faulty and the fault is reported again at each repeat.
        const auto known = std::find_if(faults_.begin(), faults_.end(), [&](const Fault& f) {
            return (f.first == other && f.second == input) ||
                   (f.first == input && f.second == other);
        });
        const Fault fault{other, input};
        if (known == faults_.end()) faults_.push_back(fault);
        marks_.faulty[o] = marks_.faulty[i] = true;
        said << faultText(fault);
    }
    marks_.held[i] = true;
    downSince_[i] = now;
    // Read before marking, to tell a first press from a repeat.
    const bool first = !marks_.marked[i];
    marks_.marked[i] = true;
    terminals[i]->setSeen(true);
    // When a fault was found, its text takes the place of the seen message.
    if (said.isEmpty())
        said << (first ? tr("%1 (%2) seen: it lights up.")
                       : tr("%1 (%2) again: it was seen before."))
                    .arg(terminalLabel(input), keyCaption(input));
    showCounts();
    setStatus(said.join(u' '));
    board->update();
}

void WiringWindow::released(int input) {
    // Only the held flag is cleared; the input stays seen.
    marks_.held[std::size_t(input)] = false;
    board->update();
}

void WiringWindow::showCounts() {
    count->setText(tr("Seen: %1 of %2").arg(seenCount()).arg(Codeset::kInputs));
    QStringList missing;
    // Missing inputs are listed in board order, as the terminals sit.
    for (int input : boardOrder())
        if (!marks_.marked[std::size_t(input)]) missing << terminalLabel(input);
    notSeen->setText(missing.isEmpty()
                         ? tr("Every input has been seen.")
                         : tr("Not seen yet: %1").arg(missing.join(QStringLiteral(", "))));
    QStringList lines;
    for (const Fault& fault : faults_) lines << faultText(fault);
    faults->setText(lines.join(u'\n'));
    // The fault label takes no room while there is nothing to show.
    faults->setVisible(!lines.isEmpty());
}

void WiringWindow::setStatus(const QString& text) {
    status->setText(text);
}

QString WiringWindow::report() const {
    QStringList lines;
    lines << QStringLiteral("Pallix wiring check, %1")
                 .arg(QDateTime::currentDateTime().toString(Qt::ISODate));
    lines << QStringLiteral("Seen: %1 of %2").arg(seenCount()).arg(Codeset::kInputs) << QString();
    lines << QStringLiteral("Terminal  Layer     Key     Seen");
    // Negative field widths pad on the right, giving left-aligned columns: "C'" is followed by
    // eight spaces, "shifted" by three.
    for (int input : boardOrder())
        lines << QStringLiteral("%1%2%3%4")
                     .arg(terminalLabel(input), -10)
                     .arg(layerOf(input), -10)
                     .arg(keyCaption(input), -8)
                     .arg(marks_.marked[std::size_t(input)] ? QStringLiteral("seen")
                                                            : QStringLiteral("not seen"));
    lines << QString();
    if (faults_.empty()) {
        lines << QStringLiteral("Faults: none");
    } else {
        lines << QStringLiteral("Faults:");
        for (const Fault& fault : faults_) lines << faultText(fault);
    }
    // The report ends with a line break.
    return lines.join(u'\n') + u'\n';
}

bool WiringWindow::saveReport() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Proposes "Wiring check.txt" in the user's documents folder.
    const QString path =
        reportFileName(this, QDir(folder).filePath(QStringLiteral("Wiring check.txt")));
    if (path.isEmpty()) return false;
    // An empty answer from writeWholeFile means the file was written; otherwise the text is the
    // reason shown to the user.
    const QString problem = writeWholeFile(path, report().toUtf8());
    if (problem.isEmpty()) {
        setStatus(tr("The report was saved to %1.").arg(path));
        return true;
    }
    desktop_.message(tr("The report was not saved: it could not be written to %1: %2.\nAny file "
                        "of that name was left as it was. Choose a folder that may be written "
                        "to, then save the report again.")
                         .arg(path, problem),
                     Desktop::Icon::Warning);
    return false;
}

}  // namespace pallix::wiring
