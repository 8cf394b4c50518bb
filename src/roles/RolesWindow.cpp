/*
 * Shows the board with each input's key and role, and lets the user pick an input by clicking its
 * key, choosing it from a list or pressing the panel key that sends it, then give it a role and
 * save the roles file. RolesWindow owns the codeset, the roles and the marks; RolesBoard holds
 * references to them and redraws from them whenever the window calls update(), recording where it
 * drew each key so that a click can be traced back to its input. Every way of picking an input
 * goes through chooseInput, which keeps both combo boxes and the board in step.
 */
#include "RolesWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "keys/BoardTerminals.h"
#include "keys/Emulators.h"
#include "keys/ScanCodes.h"
#include "platform/Desktop.h"
#include "platform/PanelKeys.h"
#include "platform/WindowFlags.h"

namespace pallix {
namespace {

// The board is the legend's page at one pixel a point.
const QPageSize kBoardPage(QPageSize::A4);

}  // namespace

RolesBoard::RolesBoard(const Codeset& codeset, const roles::InputRoles& roles,
                       const legend::BoardMarks& marks, QWidget* parent)
    : QWidget(parent), codeset_(codeset), roles_(roles), marks_(marks) {
    // A4's size in points is portrait; transposed, the board is landscape, at one pixel per point.
    setFixedSize(kBoardPage.sizePoints().transposed());
    setAccessibleName(tr("Panel board"));
    setAccessibleDescription(
        tr("The board's terminals with each input's key and role; click a key to choose its "
           "input."));
}

void RolesBoard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Each paint replaces the boxes with where this paint put the keys, so clicks are tested
    // against what is on screen.
    boxes_ = legend::drawLegend(painter, QRectF(rect()), codeset_, roles_, kBoardPage, marks_);
}

void RolesBoard::mousePressEvent(QMouseEvent* event) {
    // Inputs are tried in order and the first whose box holds the point wins; a click outside
    // every box chooses nothing.
    for (int input = 0; input < Codeset::kInputs; ++input)
        if (boxes_[std::size_t(input)].contains(event->position())) {
            emit inputClicked(input);
            return;
        }
}

// Without a codeset an empty Codeset is kept, so the board still has one to draw; haveCodeset_
// records that its keys tell nothing.
RolesWindow::RolesWindow(std::optional<Codeset> encoder, const QString& encoderProblem,
                         const roles::RolesRead& read, QString path, Desktop& desktop)
    : QWidget(nullptr, Qt::Window | kFixedSizeTitleBar),
      codeset_(encoder ? std::move(*encoder) : Codeset{}),
      haveCodeset_(encoder.has_value()),
      roles_(read.roles),
      path_(std::move(path)),
      desktop_(desktop) {
    setWindowTitle(tr("Panel Roles"));
    // The board keeps references to codeset_, roles_ and marks_, all constructed before this body
    // runs and alive as long as the window that owns the board.
    board = new RolesBoard(codeset_, roles_, marks_, this);

    auto* inputLabel = new QLabel(tr("Input:"), this);
    inputChoice = new QComboBox(this);
    for (int input = 0; input < Codeset::kInputs; ++input)
        inputChoice->addItem(board::inputName(input), input);
    inputChoice->setAccessibleName(tr("Input"));
    inputLabel->setBuddy(inputChoice);

    auto* roleLabel = new QLabel(tr("Role:"), this);
    roleChoice = new QComboBox(this);
    // No role comes first, so findData finds kNone for an input without a role.
    roleChoice->addItem(roles::displayName(roles::kNone), roles::kNone);
    for (roles::Role role = 0; role < roles::kRoles; ++role)
        roleChoice->addItem(roles::displayName(role), role);
    roleChoice->setAccessibleName(tr("Role of the input"));
    roleLabel->setBuddy(roleChoice);

    saveButton = new QPushButton(tr("Save"), this);
    saveButton->setAccessibleName(tr("Save the roles"));
    // Save stays off until roleChosen changes a role, and goes off again after a successful save.
    saveButton->setEnabled(false);
    closeButton = new QPushButton(tr("Close"), this);
    closeButton->setAccessibleName(tr("Close the roles window"));

    status = new QLabel(this);
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    // Three lines are reserved, so the fixed-size window keeps its height for messages up to that
    // length.
    status->setMinimumHeight(3 * status->fontMetrics().lineSpacing());
    status->setAccessibleName(tr("What the last key did"));

    auto* controls = new QHBoxLayout;
    controls->addWidget(inputLabel);
    controls->addWidget(inputChoice);
    controls->addSpacing(12);
    controls->addWidget(roleLabel);
    controls->addWidget(roleChoice);
    controls->addStretch();
    controls->addWidget(saveButton);
    controls->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(board);
    layout->addLayout(controls);
    layout->addWidget(status);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(board, &RolesBoard::inputClicked, this, &RolesWindow::chooseInput);
    // activated fires only on the user's choice, not when chooseInput sets the index, so this does
    // not loop.
    connect(inputChoice, &QComboBox::activated, this,
            [this](int index) { chooseInput(inputChoice->itemData(index).toInt()); });
    connect(roleChoice, &QComboBox::activated, this, &RolesWindow::roleChosen);
    connect(saveButton, &QPushButton::clicked, this, &RolesWindow::save);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    QStringList said;
    said << tr(
        "Press an input on the panel to mark it (click into this window first if its keys "
        "go elsewhere), or click its key; then choose its role.");
    if (!haveCodeset_)
        said << tr("The keys cannot be told: %1. Upload a codeset, then open this window again.")
                    .arg(encoderProblem);
    if (!read.problem.isEmpty()) said << read.problem;
    setStatus(said.join(u' '));
    // Input 0 is chosen at once, so roleChosen has an input to change from the start.
    chooseInput(0);
    // Keys pressed anywhere in the window are the panel's.
    new PanelKeys(*this, [this](const QKeyEvent& key) {
        if (key.type() == QEvent::KeyPress) panelKey(key);
    });
}

void RolesWindow::panelKey(const QKeyEvent& event) {
    // The previous key's marks are cleared first, so the board shows only this key's inputs, even
    // when it matches none.
    marks_.marked.fill(false);
    // One scan code can give more than one key position, so every position is compared.
    const std::vector<int> positions = keys::positionsOfScanCode(event.nativeScanCode());
    if (positions.empty()) {
        setStatus(tr("That key (scan code %1) is none that a codeset can give an input: nothing "
                     "is marked.")
                      .arg(event.nativeScanCode()));
        board->update();
        return;
    }
    const QString key = emulators::keyWords(positions.front());
    QStringList names;
    int first = -1;
    // haveCodeset_ in the condition keeps an empty codeset from marking anything. Example: if
    // inputs 3 and 40 both send this key, both are marked and input 3, the lower, is chosen.
    for (int input = 0; input < Codeset::kInputs && haveCodeset_; ++input) {
        const short sent = codeset_.KeyPos[std::size_t(input)];
        if (std::find(positions.begin(), positions.end(), sent) == positions.end()) continue;
        marks_.marked[std::size_t(input)] = true;
        names << board::inputName(input);
        if (first < 0) first = input;
    }
    if (first >= 0) chooseInput(first);
    board->update();
    if (!haveCodeset_)
        setStatus(tr("%1 was pressed, but the encoder's codeset is not known: nothing is marked.")
                      .arg(key));
    else if (names.isEmpty())
        setStatus(
            tr("%1 is sent by no input of the encoder's codeset: nothing is marked.").arg(key));
    else if (names.size() == 1)
        setStatus(tr("%1 is sent by %2: marked and chosen.").arg(key, names.front()));
    else
        setStatus(tr("%1 stands on %2 inputs: %3. All of them are marked; %4 is chosen.")
                      .arg(key)
                      .arg(names.size())
                      .arg(names.join(QStringLiteral(", ")), names.front()));
}

void RolesWindow::chooseInput(int input) {
    // Out-of-range inputs change nothing.
    if (input < 0 || input >= Codeset::kInputs) return;
    marks_.chosen = input;
    // The blockers keep the two index changes below from emitting signals while both are being
    // set.
    const QSignalBlocker inputs(inputChoice);
    const QSignalBlocker choices(roleChoice);
    inputChoice->setCurrentIndex(inputChoice->findData(input));
    // A role with no item in the list gives index -1, which leaves the role box with no current
    // item.
    roleChoice->setCurrentIndex(roleChoice->findData(roles_[std::size_t(input)]));
    board->update();
}

void RolesWindow::roleChosen(int index) {
    // Without a chosen input there is nothing to give the role to.
    if (marks_.chosen < 0) return;
    const roles::Role role = roleChoice->itemData(index).toInt();
    roles::Role& current = roles_[std::size_t(marks_.chosen)];
    // Picking the role the input already has leaves Save and the status as they are.
    if (current == role) return;
    current = role;
    saveButton->setEnabled(true);
    setStatus(tr("%1 is now %2. Save keeps the roles.")
                  .arg(board::inputName(marks_.chosen), roles::displayName(role)));
    board->update();
}

bool RolesWindow::save() {
    // An empty string from writeRolesFile means the file was written.
    const QString problem = roles::writeRolesFile(path_, roles_);
    if (!problem.isEmpty()) {
        // Save stays enabled on failure, so the user can try again once the folder can be written
        // to.
        desktop_.message(problem + tr("\nChoose Save again once the folder may be written to."),
                         Desktop::Icon::Warning);
        return false;
    }
    saveButton->setEnabled(false);
    setStatus(tr("The roles were saved to %1.").arg(path_));
    return true;
}

void RolesWindow::setStatus(const QString& text) {
    status->setText(text);
}

}  // namespace pallix
