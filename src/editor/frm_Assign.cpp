/*
 * The codeset editor window holds a label for each input, placed from the board's terminal
 * positions, an on-screen keyboard of buttons from the key position table, the codeset's name and
 * letter, and Save and Cancel images. Clicking an input label selects it and makes it blink
 * through tmr_blink. A key clicked next writes that key's number and short label into the store's
 * current codeset and refreshes the shared-key marks. Clicking the name makes the keys type the
 * name instead. The selection and name mode live in the shared EditorState, which Form_Load resets
 * when the window is built.
 */
#include "frm_Assign.h"

#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QTimer>
#include <algorithm>

#include "editor/EditorLayout.h"
#include "editor/ModalRunner.h"
#include "keys/BoardTerminals.h"
#include "launcher/frmDialog.h"
#include "platform/Desktop.h"
#include "platform/WindowFlags.h"
#include "state/Codeset.h"
#include "state/DuplicateKeys.h"
#include "state/LaunchState.h"

namespace pallix {

// Inputs 0 to 39 take kNormalColour and the rest take kShiftedColour; kNameBlink takes turns with
// black behind the name while it is typed.
const QColor frm_Assign::kNormalColour{192, 0, 0};
const QColor frm_Assign::kShiftedColour{0, 0, 192};
const QColor frm_Assign::kNameBlink{64, 0, 64};

namespace {

constexpr int kTwipsPerPixel = 15;

// Converts design twips to pixels by integer division, which truncates: twips(2610, 3765, 360,
// 370) gives (174, 251, 24, 24), since 370 / 15 is 24.67.
QRect twips(int left, int top, int width, int height) {
    return {left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
            height / kTwipsPerPixel};
}

const QColor kFace(0xC0, 0xC0, 0xC0);

// Shows a text in a label; a long text is drawn smaller, then narrower, so that it stays whole.
void showFitted(QLabel* label, const QString& text) {
    QFont font = designFont(kSansSerif, 8.25, true);
    // The room is the width less twice the indent (a negative indent counts as none), less 2. A
    // label 24 wide with QLabel's default indent of -1 leaves 22; the name label, 107 wide with
    // indent 2, leaves 101.
    const int room = label->width() - 2 * std::max(label->indent(), 0) - 2;
    // The size falls first, one pixel at a time, and stops at 9 even if the text is still too
    // wide.
    while (font.pixelSize() > 9 && QFontMetrics(font).horizontalAdvance(text) > room)
        font.setPixelSize(font.pixelSize() - 1);
    // Only then does the text narrow, from stretch 95 down to 60 in steps of 5. Each pass measures
    // the stretch the pass before set, and a text still too wide at 60 is shown at 60.
    for (int stretch = 95; stretch >= 60 && QFontMetrics(font).horizontalAdvance(text) > room;
         stretch -= 5)
        font.setStretch(stretch);
    label->setFont(font);
    label->setText(text);
}

}  // namespace

// ---- controls ----

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setFocusPolicy(Qt::TabFocus);
}

QString ClickLabel::accessibleNameNow() const {
    // Joins the label's role and its current text, such as "Codeset name: NO NAME"; without a
    // role, only the text is given.
    if (accessibleName().isEmpty()) return text();
    return tr("%1: %2").arg(accessibleName(), text());
}

void ClickLabel::addAccessibleState(QAccessible::State& state) const {
    // The checked state comes from the isOn callback; a label without one is never checked.
    state.checkable = true;
    state.checked = isOn && isOn();
}

void ClickLabel::accessiblePress() {
    // The click is emitted later from the event loop, not inside the accessibility request.
    QTimer::singleShot(0, this, &ClickLabel::clicked);
}

void ClickLabel::keyPressEvent(QKeyEvent* event) {
    if (!activatesControl(*event)) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    emit clicked();
}

void ClickLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    drawFocusFrame(painter, rect());
}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press and then a left release inside the label. pressed_ is cleared on
    // every release, so a release without its own press never clicks.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) emit clicked();
}

const QColor InputLabel::kSharedMark{255, 170, 0};

void InputLabel::setShared(bool shared) {
    if (shared == shared_) return;
    shared_ = shared;
    update();
}

void InputLabel::paintEvent(QPaintEvent* event) {
    ClickLabel::paintEvent(event);
    if (!shared_) return;
    QPainter painter(this);
    painter.setPen(QPen(kSharedMark, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2-pixel frame is inset by one pixel so that it lies inside the label. The focus frame is
    // drawn again on top so that the mark does not hide it.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    if (hasFocus()) drawFocusFrame(painter, rect());
}

KeyButton::KeyButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    // Captions of one character are drawn larger than the names of keys.
    setFont(designFont(kSansSerif, caption.size() == 1 ? 12 : 8.25, true));
}

void KeyButton::mouseReleaseEvent(QMouseEvent* event) {
    // Emitted before QPushButton handles the release, which is where clicked may be emitted, so
    // Command1_MouseUp runs before Command1_Click.
    emit mouseUp(event->button(), shiftMask(event->modifiers()), event->position().toPoint());
    QPushButton::mouseReleaseEvent(event);
}

void KeyButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect box = rect();
    // Drawn as a raised key with light top and left edges and dark bottom and right edges. While
    // the key is down, the edges swap and the caption moves one pixel right and down.
    painter.fillRect(box, kFace);
    const bool down = isDown();
    const QColor light = down ? QColor(64, 64, 64) : Qt::white;
    const QColor shadow = down ? Qt::white : QColor(96, 96, 96);
    painter.setPen(light);
    painter.drawLine(box.topLeft(), box.topRight() - QPoint(1, 0));
    painter.drawLine(box.topLeft(), box.bottomLeft() - QPoint(0, 1));
    painter.setPen(shadow);
    painter.drawLine(box.bottomLeft() + QPoint(1, 0), box.bottomRight());
    painter.drawLine(box.topRight() + QPoint(0, 1), box.bottomRight());
    painter.setPen(Qt::black);
    painter.setFont(font());
    const QRect inner = box.adjusted(1, 1, -1, -1).translated(down ? 1 : 0, down ? 1 : 0);
    painter.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, text());
    if (hasFocus()) drawFocusFrame(painter, box);
}

// ---- the window ----

// Open while the main window waits for it: it is closed, never set aside.
frm_Assign::frm_Assign(EditorContext context)
    : QWidget(nullptr, Qt::Window | kFixedSizeTitleBar),
      tmr_blink(context.pump, 200ms),
      ctx_(context) {
    setObjectName(QStringLiteral("frm_Assign"));
    setWindowTitle(QStringLiteral("Codeset Editor"));
    setFixedSize(editorlayout::kClient);
    board_ = ArtPicture(QStringLiteral(":/editor/frm_Assign.jpg"));

    // Created back to front: the dummy button lies behind the keyboard.
    cmd_Dummy = new QPushButton(QStringLiteral("Command2"), this);
    cmd_Dummy->setGeometry(editorlayout::kDummyButton);
    // It holds the focus after a click on a key; Tab passes it by.
    cmd_Dummy->setFocusPolicy(Qt::ClickFocus);
    cmd_Dummy->setAccessibleName(tr("On-screen keyboard"));

    for (int i = 0; i < Codeset::kInputs; ++i) {
        auto* label = new InputLabel(QStringLiteral("-"), this);
        label->setObjectName(QStringLiteral("lbl_key(%1)").arg(i));
        const board::LabelPlace place = board::labelPlace(i);
        // Each label's place comes from the board's terminal table in twips.
        label->setGeometry(twips(place.left, place.top, board::kLabelWidth, board::kLabelHeight));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(designFont(kSansSerif, 8.25, true));
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, i < 40 ? kNormalColour : kShiftedColour);
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
        label->setAutoFillBackground(true);
        label->setAccessibleName(board::inputName(i));
        // The label reads as checked while this input is the selected one waiting for a key.
        label->isOn = [this, i] {
            return ctx_.state.InputSelected == -1 && ctx_.state.SelInput == i;
        };
        lbl_key[static_cast<std::size_t>(i)] = label;
        connect(label, &ClickLabel::clicked, this, [this, i] { lbl_key_Click(i); });
    }

    for (const keys::KeyPosition& key : keys::table()) {
        auto* button = new KeyButton(key.caption, this);
        button->setObjectName(QStringLiteral("Command1(%1)").arg(key.number));
        button->setGeometry(key.pixels());
        // A click never gives a key the focus: a focus change while the mouse button is down
        // would cancel the key's click. Tab does.
        button->setFocusPolicy(Qt::TabFocus);
        // Hidden keys are still created, so Command1 holds a button for every key number in the
        // table.
        button->setVisible(key.shown);
        Command1[static_cast<std::size_t>(key.number)] = button;
        const int k = key.number;
        // One release gives both signals: mouseUp moves the focus away, and clicked does the work.
        connect(button, &KeyButton::mouseUp, this, [this, k] { Command1_MouseUp(k); });
        connect(button, &QPushButton::clicked, this, [this, k] { Command1_Click(k); });
    }
    // The small key 42 lies inside the space bar's area and is drawn in front of it.
    Command1[42]->raise();

    lblProfileName = new ClickLabel(QStringLiteral("NO NAME"), this);
    lblProfileName->setObjectName(QStringLiteral("lblProfileName"));
    lblProfileName->setGeometry(editorlayout::kNameField);
    lblProfileName->setTextFormat(Qt::PlainText);
    lblProfileName->setFont(designFont(kSansSerif, 8.25, true));
    lblProfileName->setIndent(2);
    lblProfileName->setAutoFillBackground(true);
    QPalette namePalette = lblProfileName->palette();
    namePalette.setColor(QPalette::WindowText, Qt::white);
    lblProfileName->setPalette(namePalette);
    setNameBackground(Qt::black);
    lblProfileName->setAccessibleName(tr("Codeset name"));
    lblProfileName->isOn = [this] { return ctx_.state.NameMode == 1; };
    lblProfileName->setToolTip(
        tr("Click, then type the name on the on-screen keyboard; click again to end."));
    connect(lblProfileName, &ClickLabel::clicked, this, &frm_Assign::lblProfileName_Click);

    lbl_CurrSet = new QLabel(QStringLiteral("-"), this);
    lbl_CurrSet->setObjectName(QStringLiteral("lbl_CurrSet"));
    lbl_CurrSet->setGeometry(editorlayout::kLetter);
    lbl_CurrSet->setTextFormat(Qt::PlainText);
    lbl_CurrSet->setAlignment(Qt::AlignCenter);
    lbl_CurrSet->setFont(designFont(kSansSerif, 13.5, true));
    lbl_CurrSet->setAttribute(Qt::WA_TranslucentBackground);
    QPalette letterPalette = lbl_CurrSet->palette();
    letterPalette.setColor(QPalette::WindowText, QColor(255, 128, 255));
    lbl_CurrSet->setPalette(letterPalette);

    img_Save = new ImageControl(this);
    img_Save->setObjectName(QStringLiteral("img_Save"));
    img_Save->setGeometry(editorlayout::kSaveButton);
    img_Save->setCursor(Qt::PointingHandCursor);
    img_Save->setKind(ImageControl::Kind::Button);
    img_Save->setAccessibleName(tr("Save"));
    img_Save->setTakesFocus();
    connect(img_Save, &ImageControl::clicked, this, &frm_Assign::img_Save_Click);

    Image1 = new ImageControl(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(editorlayout::kCancelButton);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->setKind(ImageControl::Kind::Button);
    Image1->setAccessibleName(tr("Cancel"));
    Image1->setTakesFocus();
    connect(Image1, &ImageControl::clicked, this, &frm_Assign::Image1_Click);

    // From the keyboard: the name, the inputs, the keys, Save and Cancel.
    QWidget* previous = lblProfileName;
    // Chains each control after the one before it; previous is captured by reference, so each call
    // moves it on.
    const auto next = [this, &previous](QWidget* control) {
        setTabOrder(previous, control);
        previous = control;
    };
    for (InputLabel* label : lbl_key) next(label);
    for (const keys::KeyPosition& key : keys::table())
        next(Command1[static_cast<std::size_t>(key.number)]);
    next(img_Save);
    next(Image1);

    // Each 200 ms tick goes to tmr_blink_Timer, which blinks either the name or the selected
    // input.
    tmr_blink.onTimer = [this] { tmr_blink_Timer(); };

    // Runs last, since it fills the labels created above from the store's current codeset.
    Form_Load();
}

frm_Assign::~frm_Assign() {
    tmr_blink.setEnabled(false);
}

void frm_Assign::Form_Load() {
    // Starts afresh: no input waits for a key and the name is not being typed, while SelInput
    // keeps its value.
    EditorState& s = ctx_.state;
    const Codeset& codeset = ctx_.store.current();
    lbl_CurrSet->setText(codeset.CurrentSet);
    s.LastInput = 100;
    s.InputSelected = 0;
    for (int i = 0; i < Codeset::kInputs; ++i)
        showFitted(lbl_key[static_cast<std::size_t>(i)],
                   codeset.KeyLabel[static_cast<std::size_t>(i)]);
    s.NameMode = 0;
    showName(codeset.CodesetName);
    showSharedKeys();
}

void frm_Assign::showSharedKeys() {
    // For each input, InputsSharingKey lists the other inputs that hold the same key. A non-empty
    // list marks the label and names those inputs in its tooltip, so when inputs 3 and 10 share a
    // key, each label names the other.
    const std::vector<std::vector<int>> sharing = InputsSharingKey(ctx_.store.current());
    for (int i = 0; i < Codeset::kInputs; ++i) {
        const auto index = static_cast<std::size_t>(i);
        QStringList others;
        for (int other : sharing[index]) others << board::inputName(other);
        lbl_key[index]->setShared(!others.isEmpty());
        lbl_key[index]->setToolTip(
            others.isEmpty()
                ? QString()
                : QStringLiteral("This key is also on %1.").arg(others.join(QStringLiteral(", "))));
    }
}

bool frm_Assign::labelOpaque(int input) const {
    // A label's filled background is its blink state; without it, the artwork behind the label
    // shows through.
    return lbl_key[static_cast<std::size_t>(input)]->autoFillBackground();
}

void frm_Assign::setLabelOpaque(int input, bool opaque) {
    QLabel* label = lbl_key[static_cast<std::size_t>(input)];
    label->setAutoFillBackground(opaque);
    label->update();
}

void frm_Assign::showName(const QString& name) {
    showFitted(lblProfileName, name);
}

QColor frm_Assign::nameBackground() const {
    return lblProfileName->palette().color(QPalette::Window);
}

void frm_Assign::setNameBackground(const QColor& colour) {
    QPalette palette = lblProfileName->palette();
    palette.setColor(QPalette::Window, colour);
    lblProfileName->setPalette(palette);
}

void frm_Assign::lbl_key_Click(int index) {
    EditorState& s = ctx_.state;
    // A click on any input first ends the typing of the name.
    if (s.NameMode == 1) {
        tmr_blink.setEnabled(false);
        setNameBackground(Qt::black);
        s.NameMode = 0;
    }
    if (index == s.LastInput) {
        // A second click on the label that started the selection ends it.
        tmr_blink.setEnabled(false);
        setLabelOpaque(s.SelInput, true);
        s.InputSelected = 0;
        s.LastInput = 100;
        return;
    }
    // Moving the selection to another input restores the old label's background, which the blink
    // may have left off.
    if (s.InputSelected == -1) {
        tmr_blink.setEnabled(false);
        setLabelOpaque(s.SelInput, true);
        s.InputSelected = 0;
    }
    // With input 5 selected, a click on 8 makes 5 solid again and makes 8 the selected, blinking
    // input with LastInput 8. A second click on 8 then ends the selection.
    s.InputSelected = -1;
    s.SelInput = static_cast<short>(index);
    setLabelOpaque(index, true);
    tmr_blink.setEnabled(true);
    s.LastInput = static_cast<short>(index);
}

void frm_Assign::tmr_blink_Timer() {
    const EditorState& s = ctx_.state;
    // In name mode the name's background alternates between kNameBlink and black; otherwise the
    // selected input's background is turned off and on.
    const QColor background = nameBackground();
    if (s.NameMode == 1 && background == kNameBlink)
        setNameBackground(Qt::black);
    else if (s.NameMode == 1 && background == QColor(Qt::black))
        setNameBackground(kNameBlink);
    else
        setLabelOpaque(s.SelInput, !labelOpaque(s.SelInput));
}

void frm_Assign::lblProfileName_Click() {
    EditorState& s = ctx_.state;
    // Entering name mode clears the shown name, so typing starts from empty. Leaving it keeps what
    // was typed, which reaches the codeset only through Save.
    if (s.NameMode == 0) {
        s.NameMode = 1;
        tmr_blink.setEnabled(true);
        showName(QString());
    } else {
        s.NameMode = 0;
        tmr_blink.setEnabled(false);
        setNameBackground(Qt::black);
    }
}

void frm_Assign::Command1_Click(int index) {
    EditorState& s = ctx_.state;
    const QString caption = Command1[static_cast<std::size_t>(index)]->text();

    // In name mode the keys type the name. Back removes the last character, and at kMaxNameLength
    // any other key beeps. Space adds a space, any other caption longer than one character beeps,
    // and of single characters only the hyphen, digits and capitals are taken. Back on an empty
    // name reaches the long-caption test and beeps.
    if (s.NameMode != 0) {
        QString name = lblProfileName->text();
        if (caption == QStringLiteral("Back") && !name.isEmpty()) {
            name.chop(1);
        } else if (name.size() >= kMaxNameLength) {
            ctx_.desktop.beep();
            return;
        } else if (caption == QStringLiteral("Space")) {
            name += u' ';
        } else if (caption.size() > 1) {
            ctx_.desktop.beep();
            return;
        } else if (caption == QStringLiteral("-")) {
            name += caption;
        } else if (const char16_t c = caption.isEmpty() ? u'\0' : caption.front().unicode();
                   (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) {
            name += caption;
        } else {
            ctx_.desktop.beep();
            return;
        }
        showName(name);
        return;
    }

    // Outside name mode, a key needs an input waiting for it; InputSelected is then -1, and it is
    // 0 otherwise.
    if (s.InputSelected == 0) {
        ctx_.desktop.beep();
        return;
    }
    const QString label = keys::ShortLabel(caption);
    const auto input = static_cast<std::size_t>(s.SelInput);
    showFitted(lbl_key[input], label);
    tmr_blink.setEnabled(false);
    setLabelOpaque(s.SelInput, true);
    s.InputSelected = 0;
    s.LastInput = 100;
    Codeset& codeset = ctx_.store.current();
    // The key number goes into the store's current codeset at once; the file is written only by
    // Save.
    codeset.KeyPos[input] = static_cast<short>(index);
    codeset.KeyLabel[input] = label;
    // Marked again after every assignment, since the new key may now be shared or no longer
    // shared.
    showSharedKeys();
}

void frm_Assign::Command1_MouseUp(int) {
    // No key of the on-screen keyboard keeps the focus.
    cmd_Dummy->setFocus();
}

void frm_Assign::img_Save_Click() {
    Codeset& codeset = ctx_.store.current();
    {
        // The chooser lives in its own block, so it is destroyed once closed and before the
        // codeset is saved. It opens centred on the editor.
        frmDialog chooser(codeset, ctx_.launch, ctx_.WinVersion, ctx_.desktop, QDir::currentPath());
        chooser.move(geometry().center() - chooser.rect().center());
        ctx_.modal.exec(chooser);
    }
    const QString name = lblProfileName->text();
    codeset.CodesetName = name.isEmpty() ? QStringLiteral("NO NAME") : name;
    // A file that cannot be written has been reported by the store; the editor stays open so
    // that the user can try again or cancel.
    saved_ = ctx_.store.SaveCodeset();
    if (saved_) close();
}

void frm_Assign::Image1_Click() {
    // Closes without writing the codeset file.
    close();
}

void frm_Assign::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Image1_Click();
        return;
    }
    // Otherwise clickFocusedButton may press the focused control; only the keys it does not take
    // go on to QWidget.
    if (clickFocusedButton(*this, *event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frm_Assign::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The grey face is painted first, then the artwork at the window's origin; the controls paint
    // over both.
    painter.fillRect(rect(), kFace);
    board_.draw(painter, {0, 0});
}

}  // namespace pallix
