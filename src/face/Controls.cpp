/*
 * Implements the controls the windows are built from, and small helpers for keys, focus frames,
 * text colours and fonts. ArtPicture holds a picture's drawings at several densities and hands out
 * the one for a screen's pixel ratio; ImageControl and others draw it. A mouse click, Space or
 * Enter, or an assistive-technology press on an ImageControl ends in its mouseDown, mouseUp and
 * clicked signals. Shapes and lines ignore the mouse, so clicks fall through to what lies beneath.
 * The text box reports every key before it filters characters and keeps Tab for itself.
 */
#include "Controls.h"

#include <QAbstractButton>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace pallix {

// Shift with Alt gives 1 | 4 = 5; other modifiers add nothing.
int shiftMask(Qt::KeyboardModifiers modifiers) {
    return (modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) |
           (modifiers.testFlag(Qt::ControlModifier) ? 2 : 0) |
           (modifiers.testFlag(Qt::AltModifier) ? 4 : 0);
}

void drawFocusFrame(QPainter& painter, const QRect& box) {
    // The frame stays a pixel inside the box on every side, since a 1-pixel outline also covers
    // the pixel past its right and bottom edges.
    const QRect frame = box.adjusted(1, 1, -2, -2);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(frame);
    // The white dashes are drawn over the black line, so their gaps show black.
    painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    painter.drawRect(frame);
    painter.restore();
}

bool activatesControl(const QKeyEvent& event) {
    // Auto-repeat is refused, so holding the key down activates only once.
    return !event.isAutoRepeat() && (event.key() == Qt::Key_Space ||
                                     event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter);
}

bool clickFocusedButton(QWidget& window, const QKeyEvent& event) {
    // Null when the focus is on anything but a button; the key is then left to the caller.
    auto* button = qobject_cast<QAbstractButton*>(window.focusWidget());
    if (!button || !activatesControl(event)) return false;
    button->click();
    return true;
}

QColor textColour(const QWidget& control) {
    return control.palette().color(QPalette::WindowText);
}

void setTextColour(QWidget& control, QColor colour) {
    QPalette palette = control.palette();
    palette.setColor(QPalette::WindowText, colour);
    control.setPalette(palette);
}

QFont designFont(const QString& family, double points, bool bold) {
    // Substitutes are added only while none exist for kSansSerif, so later calls do not append
    // them again.
    if (QFont::substitutes(kSansSerif).isEmpty()) {
        QFont::insertSubstitutions(kSansSerif,
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
        QFont::insertSubstitutions(kArial, {QStringLiteral("Liberation Sans")});
    }
    QFont font(family);
    // Points at 96 dpi: 8 pt gives 10.67, rounded to 11 px; 12 pt gives 16 px.
    font.setPixelSize(static_cast<int>(std::lround(points * 96 / 72)));
    font.setBold(bold);
    return font;
}

ArtPicture::ArtPicture(const QString& file) {
    // An unreadable file leaves the picture null with an empty size.
    if (!QImageReader(file).canRead()) return;
    drawings_ = QIcon(file);
    // The drawing as designed has the fewest pixels.
    for (const QSize drawing : drawings_.availableSizes()) {
        // Of 640x450 and 1280x900 drawings, 640x450 is kept.
        if (size_.isEmpty() || drawing.width() < size_.width()) size_ = drawing;
    }
}

ArtPicture::ArtPicture(const QPixmap& drawing)
    : drawings_(drawing), size_(drawing.deviceIndependentSize().toSize()) {}

QPixmap ArtPicture::forRatio(qreal ratio) const {
    // The drawing for the next whole ratio up. Asked for a ratio between two drawings, QIcon
    // answers with the smaller one, which the painter would stretch.
    const qreal wanted = ratio <= 1 ? 1 : std::ceil(ratio - 1e-3);
    return drawings_.pixmap(size_, wanted);
}

void ArtPicture::draw(QPainter& painter, QPoint at) const {
    if (isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target is in design pixels; smoothing applies when a 2x drawing is scaled down to a
    // ratio such as 1.25.
    painter.drawPixmap(QRect(at, size_), forRatio(painter.device()->devicePixelRatio()));
}

ImageControl::ImageControl(QWidget* parent) : QWidget(parent) {}

void ImageControl::setPicture(const ArtPicture& picture) {
    picture_ = picture;
    update();
}

QPixmap ImageControl::picture() const {
    return picture_.forRatio(devicePixelRatio());
}

bool ImageControl::reachable() const {
    const QWidget* top = window();
    // Another widget lying over the centre makes childAt return that widget instead.
    return top->childAt(mapTo(top, rect().center())) == this;
}

void ImageControl::click() {
    if (!reachable()) return;
    const QPoint centre = rect().center();
    // A slot on mouseDown or mouseUp may delete the control, so each later signal is emitted only
    // while it still exists.
    const QPointer<ImageControl> alive(this);
    emit mouseDown(Qt::LeftButton, 0, centre);
    if (alive) emit mouseUp(Qt::LeftButton, 0, centre);
    if (alive) emit clicked();
}

void ImageControl::accessiblePress() {
    // With the control as the timer's context, the delayed click is dropped if the control is
    // destroyed first.
    QTimer::singleShot(0, this, &ImageControl::click);
}

QAccessible::Role ImageControl::accessibleRole() const {
    switch (kind_) {
        case Kind::Button:
            return QAccessible::Button;
        case Kind::Link:
            return QAccessible::Link;
        case Kind::CheckBox:
            return QAccessible::CheckBox;
        case Kind::RadioButton:
            return QAccessible::RadioButton;
        case Kind::Picture:
            break;
    }
    return QAccessible::Graphic;
}

void ImageControl::addAccessibleState(QAccessible::State& state) const {
    if (kind_ == Kind::Picture) return;
    if (kind_ == Kind::CheckBox || kind_ == Kind::RadioButton) {
        state.checkable = true;
        // Without an isOn callback a switch reports off.
        state.checked = isOn && isOn();
    }
    // Without an isUsable callback only a covered control reports disabled.
    if (!reachable() || (isUsable && !isUsable())) state.disabled = true;
}

void ImageControl::setTakesFocus() {
    setFocusPolicy(Qt::TabFocus);
}

void ImageControl::keyPressEvent(QKeyEvent* event) {
    // Other keys go to QWidget, which passes them on to the parent.
    if (!activatesControl(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    click();
}

void ImageControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    picture_.draw(painter, {0, 0});
    if (hasFocus()) drawFocusFrame(painter, rect());
}

void ImageControl::mousePressEvent(QMouseEvent* event) {
    pressed_ = true;
    emit mouseDown(event->button(), shiftMask(event->modifiers()), event->position().toPoint());
    event->accept();
}

void ImageControl::mouseReleaseEvent(QMouseEvent* event) {
    emit mouseUp(event->button(), shiftMask(event->modifiers()), event->position().toPoint());
    // mouseUp is reported for every release; a click only when the press began here and the
    // release lies inside the control.
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) emit clicked();
}

ShapeControl::ShapeControl(QWidget* parent, Kind kind, bool opaqueBack, bool solidFill)
    : QWidget(parent), kind_(kind), opaqueBack_(opaqueBack), solidFill_(solidFill) {
    // Clicks pass through the shape to the controls beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeControl::setBackColor(QColor color) {
    back_ = color;
    update();
}

void ShapeControl::setFillColor(QColor color) {
    // The shape is repainted either way, but changed is emitted only for a new colour.
    const bool change = color != fill_;
    fill_ = color;
    update();
    if (change) emit changed();
}

void ShapeControl::setWidthF(float width) {
    const bool change = width != width_;
    width_ = width;
    // The float width is kept, while the widget gets the rounded one: 12.5 becomes 13.
    resize(static_cast<int>(std::lround(width)), height());
    // Only a bar that shows an amount reports a change, and only when the width differs.
    if (!change || full_ <= 0) return;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, *accessibleValue());
        QAccessible::updateAccessibility(&event);
    }
    emit changed();
}

QAccessible::Role ShapeControl::accessibleRole() const {
    return full_ > 0 ? QAccessible::ProgressBar : QAccessible::Graphic;
}

std::optional<double> ShapeControl::accessibleValue() const {
    if (full_ <= 0) return std::nullopt;
    // A width of 128.5 of 257 gives 50; a bar wider than full still reads 100.
    return std::clamp(std::round(100.0 * width_ / full_), 0.0, 100.0);
}

void ShapeControl::paintEvent(QPaintEvent*) {
    // A zero-width bar draws nothing, not even its outline.
    if (width() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, kind_ == Kind::Circle);
    // Half a pixel in, the 1-pixel outline lies on pixel centres inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Qt::black, 1));
    if (opaqueBack_) painter.setBrush(back_);
    // When both are set, the fill colour replaces the back colour.
    if (solidFill_) painter.setBrush(fill_);
    if (!opaqueBack_ && !solidFill_) painter.setBrush(Qt::NoBrush);
    if (kind_ == Kind::Circle)
        painter.drawEllipse(box);
    else
        painter.drawRect(box);
}

LineControl::LineControl(QWidget* parent, QPointF from, QPointF to, QColor color)
    : QWidget(parent), from_(from), to_(to), color_(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    place();
}

void LineControl::setX2(double x2) {
    to_.setX(x2);
    place();
}

void LineControl::place() {
    // normalized() handles lines drawn leftward or upward; the 2-pixel margin keeps the pen's
    // edges from being clipped.
    const QRectF box = QRectF(from_, to_).normalized().adjusted(-2, -2, 2, 2);
    setGeometry(box.toAlignedRect());
    update();
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color_, 1));
    // The ends are in the parent's coordinates, so the widget's own position is taken off.
    const QPointF origin = pos();
    painter.drawLine(from_ - origin, to_ - origin);
}

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {}

bool TextBox::event(QEvent* event) {
    // Keep Tab and Backtab as ordinary keys of the box.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    // Listeners see every key, including characters refused below.
    emit keyDown(event);
    const QString text = event->text();
    // A refused single character is swallowed; keys with no text or several characters go on.
    if (text.size() == 1 && !acceptsCharacter(text.front())) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TextBox::keyReleaseEvent(QKeyEvent* event) {
    emit keyUp(event);
    QLineEdit::keyReleaseEvent(event);
}

// Every character is accepted here; a subclass narrows this.
bool TextBox::acceptsCharacter(QChar) const {
    return true;
}

}  // namespace pallix
