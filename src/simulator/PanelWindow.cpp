/*
 * Builds the simulated arcade control panel and turns clicks on it into presses on the
 * SimulatedEncoder. Each PanelInput is a drawn switch that emits closed and opened with the input
 * number it closes. PanelWindow keeps a hold count per input, so the encoder sees one press until
 * the last control wired to that input opens. refresh reads each input's key from the encoder and
 * runs again on shift toggles, uploads, typing failures and host changes. The window avoids focus
 * and hands activation back to the program's last active window, so typed keys reach that window.
 */
#include "PanelWindow.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "KeyTable.h"
#include "SimulatedEncoder.h"
#include "keys/BoardTerminals.h"
#include "platform/WindowFlags.h"

namespace pallix::sim {

namespace {

// Matches the size of holds_; the loops over every input in the destructor and in retypeHeld use
// it as their bound.
constexpr int kInputs = 72;

namespace colour {
const QColor board(0, 96, 48);          // the encoder's circuit board
const QColor button(192, 192, 192);     // an open button
const QColor direction(176, 196, 222);  // an open joystick direction
const QColor closed(64, 200, 64);       // a closed switch
const QColor shiftOn(255, 200, 0);      // the shift terminal while shift is on
const QColor text(0, 0, 0);
const QColor silent(110, 110, 110);  // an input that types nothing
}  // namespace colour

// An empty label marks an input that types nothing: paintEvent then draws "-" in grey, and
// refresh's tooltip says "types nothing".
QString keyLabelOf(int position) {
    const auto key = keyAtPosition(position);
    return key ? QString::fromLatin1(key->label) : QString();
}

}  // namespace

// ---- PanelInput ----

PanelInput::PanelInput(QString terminal, int normalInput, int shiftedInput, QWidget* parent)
    : QWidget(parent),
      terminal_(std::move(terminal)),
      normal_(normalInput),
      shifted_(shiftedInput) {
    // No focus, so a click on a switch never takes the keyboard from the program the encoder types
    // into.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize PanelInput::sizeHint() const {
    return {44, 44};
}

// refresh calls this for every control on each run, so an unchanged layer skips the repaint.
void PanelInput::setShiftedLayer(bool shifted) {
    if (shiftedLayer_ == shifted) return;
    shiftedLayer_ = shifted;
    update();
}

void PanelInput::setKeyLabel(const QString& label, const QString& toolTip) {
    keyLabel_ = label;
    setToolTip(toolTip);
    update();
}

void PanelInput::setLit(bool lit) {
    if (lit_ == lit) return;
    lit_ = lit;
    update();
}

// Without a key label the name is just the terminal; with one it reads "terminal: label".
QString PanelInput::accessibleNameNow() const {
    return keyLabel_.isEmpty() ? terminal_ : tr("%1: %2").arg(terminal_, keyLabel_);
}

void PanelInput::addAccessibleState(QAccessible::State& state) const {
    state.pressed = isClosed();
    state.checkable = true;
    state.checked = latched_;
}

// The press is a close followed at once by an open, run from the event loop after the
// accessibility request returns. A latched switch is already held closed and is left as it is.
void PanelInput::accessiblePress() {
    QTimer::singleShot(0, this, [this] {
        if (latched_) return;
        close();
        open();
    });
}

void PanelInput::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A latched switch is already closed, so a left press only closes an open, unlatched one.
        if (!latched_) close();
    } else if (event->button() == Qt::RightButton) {
        // A right click keeps the switch closed, the next one opens it.
        latched_ = !latched_;
        // Latching while the left button already holds the switch closed keeps that closure;
        // unlatching opens it whatever the left button is doing.
        if (latched_) {
            if (!isClosed()) close();
        } else {
            open();
        }
        update();
    }
    event->accept();
}

void PanelInput::mouseReleaseEvent(QMouseEvent* event) {
    // A switch latched by a right click during a left hold stays closed when the left button is
    // released.
    if (event->button() == Qt::LeftButton && !latched_) open();
    event->accept();
}

// Unlike a right click, this clears the latch unconditionally; hideEvent relies on it to open
// every switch.
void PanelInput::letGo() {
    latched_ = false;
    open();
    update();
}

void PanelInput::close() {
    // The guard keeps a second close from emitting closed again and counting the same control
    // twice in PanelWindow's hold counts.
    if (isClosed()) return;
    // The input is chosen when the switch closes; it opens the same input even when the shift
    // changes meanwhile.
    closedInput_ = input();
    // Example: a button with normal input 8 and shifted input 40, pressed while the shift is on,
    // stores and emits 40. If the shift goes off before release, open still emits 40, so input
    // 40's count drops rather than input 8's.
    emit closed(closedInput_);
}

void PanelInput::open() {
    if (!isClosed()) return;
    // Resetting to -1 before emitting makes isClosed false by the time the slot runs.
    const int input = std::exchange(closedInput_, -1);
    emit opened(input);
}

void PanelInput::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // Lit wins over the kind of switch; otherwise a joystick direction, marked by shifted_ below
    // zero, is blue and a button is grey. A latched switch gets a thick white border.
    const QColor fill = lit_ ? colour::closed : shifted_ < 0 ? colour::direction : colour::button;
    painter.setPen(QPen(latched_ ? Qt::white : Qt::black, latched_ ? 3 : 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 5, 5);

    // The terminal's name at the top, small; the key it types below, bold.
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    painter.setFont(small);
    painter.setPen(colour::text);
    const QRectF inner = box.adjusted(2, 1, -2, -1);
    // The prime mark appears only on buttons that have a shifted input, since a joystick direction
    // closes the same input on both layers.
    const QString name =
        shiftedLayer_ && shifted_ >= 0 ? terminal_ + QStringLiteral("'") : terminal_;
    painter.drawText(inner, Qt::AlignHCenter | Qt::AlignTop, name);

    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(keyLabel_.isEmpty() ? colour::silent : colour::text);
    // The key label is drawn in the lower part of the box, below the terminal name.
    painter.drawText(inner.adjusted(0, inner.height() * 0.35, 0, 0), Qt::AlignCenter,
                     keyLabel_.isEmpty() ? QStringLiteral("-") : keyLabel_);
}

// ---- PanelWindow ----

PanelWindow::PanelWindow(SimulatedEncoder& encoder, QWidget* parent)
    : QWidget(parent, kFixedSizeWindow | Qt::WindowDoesNotAcceptFocus), encoder_(encoder) {
    // The encoder types into the focused window of the program: showing the panel or clicking
    // it must not take the activation from that window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // This matches the WindowDoesNotAcceptFocus flag on X11, where the window manager reads this
    // hint.
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Simulated control panel"));

    auto* top = new QHBoxLayout;
    top->addWidget(makeJoystick(1));
    top->addStretch();

    auto* middle = new QVBoxLayout;
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setAlignment(Qt::AlignCenter);
    middle->addWidget(status_);
    shift_ = new QPushButton(QStringLiteral("Shift (SH)"), this);
    shift_->setCheckable(true);
    shift_->setFocusPolicy(Qt::NoFocus);
    shift_->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 12px; }"
                                         "QPushButton:checked { background: %1; }")
                              .arg(colour::shiftOn.name()));
    shift_->setToolTip(QStringLiteral(
        "While the shift is on, each button closes its shifted input instead of its normal one."));
    middle->addWidget(shift_, 0, Qt::AlignHCenter);
    auto* hint =
        new QLabel(QStringLiteral("Hold an input with the left mouse button.\n"
                                  "A right click keeps it closed until the next right click."),
                   this);
    hint->setAlignment(Qt::AlignCenter);
    middle->addWidget(hint);
    // Where the keys cannot be typed, the panel says why: the program then never hears from the
    // encoder.
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("typingProblem"));
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    problem_->setAlignment(Qt::AlignCenter);
    problem_->setStyleSheet(QStringLiteral("QLabel { color: rgb(176, 0, 0); font-weight: bold; }"));
    problem_->setMaximumWidth(360);
    middle->addWidget(problem_);
    top->addLayout(middle);
    top->addStretch();
    top->addWidget(makeJoystick(2));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(makeBoard());
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The connections come after makeJoystick and makeBoard have filled inputs_; made any earlier,
    // they would miss controls.
    for (PanelInput* control : inputs_) {
        connect(control, &PanelInput::closed, this, [this](int input) { hold(input); });
        connect(control, &PanelInput::opened, this, [this](int input) { letGo(input); });
    }
    // lastActive_ starts with whichever window has focus now. The lambda never records a null
    // window or the panel's own window.
    lastActive_ = QGuiApplication::focusWindow();
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window && window != windowHandle()) lastActive_ = window;
    });
    connect(shift_, &QPushButton::toggled, this, [this] { refresh(); });
    connect(&encoder_, &SimulatedEncoder::programmed, this, [this] { refresh(); });
    connect(&encoder_, &SimulatedEncoder::typingFailed, this, [this] { refresh(); });
    // Presses still held are sent again before refresh redraws the status for the new host state.
    connect(&encoder_, &SimulatedEncoder::hostChanged, this, [this] {
        retypeHeld();
        refresh();
    });
    // This first refresh fills in every key label and the status line before the window is shown.
    refresh();
}

// Each input with a count above zero gets one key up, whichever controls were holding it.
PanelWindow::~PanelWindow() {
    // Opening every switch still closed leaves no key held down in the program.
    for (int input = 0; input < kInputs; ++input)
        if (holds_[static_cast<std::size_t>(input)] > 0) encoder_.pressInput(input, false);
}

bool PanelWindow::event(QEvent* event) {
    // QPointer nulls lastActive_ when that window is destroyed, so activation is passed back only
    // to a window that still exists and is visible.
    if (event->type() == QEvent::WindowActivate && lastActive_ && lastActive_->isVisible())
        lastActive_->requestActivate();
    return QWidget::event(event);
}

void PanelWindow::hideEvent(QHideEvent* event) {
    // Each letGo emits opened for a closed control, and the hold counts drop through letGo(int),
    // sending the key ups.
    for (PanelInput* control : inputs_) control->letGo();
    QWidget::hideEvent(event);
}

QWidget* PanelWindow::makeJoystick(int player) {
    // U1=0, R2=1, D1=2, L2=3, L1=4, D2=5, R1=6, U2=7.
    const bool first = player == 1;
    // Player 1 takes inputs 0, 2, 4, 6 and player 2 takes 7, 5, 3, 1, so the two joysticks fill
    // all eight slots of sticks_ once each.
    const int up = first ? 0 : 7, down = first ? 2 : 5, left = first ? 4 : 3, right = first ? 6 : 1;
    const QString n = QString::number(player);

    auto* stick = new QWidget(this);
    auto* grid = new QGridLayout(stick);
    grid->setSpacing(2);
    const auto place = [&](const QString& name, int input, int row, int column) {
        // A shifted input of -1 marks a direction: input() never switches layers for it, and it is
        // painted blue.
        auto* control = new PanelInput(name + n, input, -1, stick);
        grid->addWidget(control, row, column);
        sticks_[static_cast<std::size_t>(input)] = control;
        inputs_.push_back(control);
    };
    place(QStringLiteral("U"), up, 0, 1);
    place(QStringLiteral("L"), left, 1, 0);
    place(QStringLiteral("R"), right, 1, 2);
    place(QStringLiteral("D"), down, 2, 1);
    auto* knob = new QLabel(QStringLiteral("Joystick\n") + n, stick);
    knob->setAlignment(Qt::AlignCenter);
    knob->setFixedSize(56, 44);
    knob->setStyleSheet(
        QStringLiteral("QLabel { background: rgb(200, 30, 30); color: white; "
                       "border-radius: 22px; font-size: 8pt; }"));
    grid->addWidget(knob, 1, 1, Qt::AlignCenter);
    return stick;
}

QWidget* PanelWindow::makeBoard() {
    auto* board = new QWidget(this);
    board->setAutoFillBackground(true);
    QPalette palette = board->palette();
    palette.setColor(QPalette::Window, colour::board);
    board->setPalette(palette);

    auto* grid = new QGridLayout(board);
    grid->setSpacing(3);
    const auto inert = [board](const char* name) {
        auto* terminal = new QLabel(QString::fromLatin1(name), board);
        terminal->setAlignment(Qt::AlignCenter);
        terminal->setFixedSize(44, 44);
        terminal->setStyleSheet(
            QStringLiteral("QLabel { background: rgb(160, 160, 120); border: 1px solid black; "
                           "border-radius: 5px; }"));
        return terminal;
    };
    // After each row's terminals, column keeps counting so that the inert end labels follow them
    // in the same grid row.
    for (int row = 0; row < 2; ++row) {
        const auto& terminals = row == 0 ? board::kTopRow : board::kBottomRow;
        int column = 0;
        for (const board::Terminal& t : terminals) {
            auto* control = new PanelInput(QString::fromLatin1(t.name), t.normal, t.shifted, board);
            grid->addWidget(control, row, column++);
            inputs_.push_back(control);
            strip_.push_back(control);
        }
        const auto& end = row == 0 ? board::kTopRowEnd : board::kBottomRowEnd;
        for (const char* name : end) {
            QLabel* terminal = inert(name);
            grid->addWidget(terminal, row, column++);
            // column is already incremented when checked, so shTerminal_ is the top-row label
            // placed in grid column kPerRow. It stays null when none lands there, and refresh
            // checks for that.
            if (row == 0 && column == board::kPerRow + 1) shTerminal_ = terminal;
        }
    }
    return board;
}

PanelInput* PanelWindow::terminal(const QString& name) const {
    // Only board terminals are searched; joystick directions are reached through joystick(). An
    // unknown name gives nullptr.
    const auto found = std::find_if(strip_.begin(), strip_.end(), [&name](PanelInput* control) {
        return control->terminal() == name;
    });
    return found == strip_.end() ? nullptr : *found;
}

PanelInput* PanelWindow::joystick(int input) const {
    // Out-of-range inputs give nullptr instead of indexing past the eight slots.
    if (input < 0 || input >= static_cast<int>(sticks_.size())) return nullptr;
    return sticks_[static_cast<std::size_t>(input)];
}

bool PanelWindow::shifted() const {
    return shift_->isChecked();
}

void PanelWindow::setShifted(bool shifted) {
    shift_->setChecked(shifted);
}

QString PanelWindow::statusText() const {
    return status_->text();
}

QString PanelWindow::problemText() const {
    return problem_->text();
}

void PanelWindow::hold(int input) {
    int& count = holds_[static_cast<std::size_t>(input)];
    // Only the 0→1 step presses the encoder. With two controls on one input, the first close
    // presses, the second only counts, and the key goes up when the second open brings the count
    // back to zero.
    if (count++ == 0) encoder_.pressInput(input, true);
    showHeld(input);
}

void PanelWindow::letGo(int input) {
    int& count = holds_[static_cast<std::size_t>(input)];
    // An open without a matching hold is ignored, so the count never goes below zero.
    if (count == 0) return;
    if (--count == 0) encoder_.pressInput(input, false);
    showHeld(input);
}

void PanelWindow::retypeHeld() {
    // A device that the program lets go scans its panel again and finds the switches that are
    // still closed.
    if (encoder_.heldByHost()) return;
    // pressInput drops presses while the host holds the device; once it is released, every input
    // still counted is pressed again.
    for (int input = 0; input < kInputs; ++input)
        if (holds_[static_cast<std::size_t>(input)] > 0) encoder_.pressInput(input, true);
}

// Controls on this input are relit, and so are closed controls that may hold a different input
// after a shift change.
void PanelWindow::showHeld(int input) {
    for (PanelInput* control : inputs_)
        if (control->input() == input || control->isClosed())
            control->setLit(control->isClosed() ||
                            holds_[static_cast<std::size_t>(control->input())] > 0);
}

void PanelWindow::refresh() {
    const bool shift = shifted();
    for (PanelInput* control : inputs_) {
        control->setShiftedLayer(shift);
        const int input = control->input();
        // For example, in the encoder's own set input 0 maps to position 83, so the tooltip reads
        // "Terminal U1, input 0: types <label> (key 83)".
        const int position = encoder_.positionForInput(input);
        const QString label = keyLabelOf(position);
        const QString what = label.isEmpty()
                                 ? QStringLiteral("types nothing")
                                 : QStringLiteral("types %1 (key %2)").arg(label).arg(position);
        control->setKeyLabel(label, QStringLiteral("Terminal %1, input %2: %3")
                                        .arg(control->terminal())
                                        .arg(input)
                                        .arg(what));
        control->setLit(control->isClosed() || holds_[static_cast<std::size_t>(input)] > 0);
    }
    // The inert SH terminal takes the shift switch's colour while the shift is on and goes back to
    // the neutral colour when it is off.
    if (shTerminal_)
        shTerminal_->setStyleSheet(
            QStringLiteral("QLabel { background: %1; border: 1px solid black; "
                           "border-radius: 5px; }")
                .arg(shift ? colour::shiftOn.name() : QStringLiteral("rgb(160, 160, 120)")));
    // customMode tells whether positionForInput reads the uploaded codes or the built-in set.
    QString text = encoder_.customMode() ? QStringLiteral("Keys: the uploaded codeset")
                                         : QStringLiteral("Keys: the encoder's own set");
    if (encoder_.heldByHost())
        text += QStringLiteral("\nBusy with the uploader: the panel is not read");
    status_->setText(text);
    problem_->setText(encoder_.typingProblem());
    // The problem label is hidden while the encoder reports no typing problem, so it takes no room
    // in the fixed-size layout.
    problem_->setVisible(!encoder_.typingProblem().isEmpty());
}

}  // namespace pallix::sim
