#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>
#include <functional>

#include "platform/Accessibility.h"

class QKeyEvent;
class QPainter;

// The kinds of controls that the windows are built from.
namespace pallix {

// A picture of the windows' artwork, placed in design pixels. The artwork holds each picture as
// designed and, beside it as "<name>@2x.<kind>", drawn at twice the density; Qt loads that one too
// where a screen has more than one pixel to a design pixel. A screen is shown the drawing with at
// least as many pixels as it has (at 125 % or 150 % the 2x drawing, scaled down), never one
// stretched from fewer.
class ArtPicture {
public:
    ArtPicture() = default;
    // A picture of the resources, such as ":/face/face.jpg"; null when there is none.
    explicit ArtPicture(const QString& file);
    // A picture of one drawing, at its size.
    explicit ArtPicture(const QPixmap& drawing);

    bool isNull() const { return drawings_.isNull(); }
    // The size in design pixels: that of the drawing as designed.
    QSize size() const { return size_; }
    // The drawing shown on a screen of `ratio` pixels to a design pixel, at its own pixel ratio.
    QPixmap forRatio(qreal ratio) const;
    // Draws it with its top left corner at `at`, for the painter's device.
    void draw(QPainter& painter, QPoint at) const;

private:
    QIcon drawings_;
    QSize size_;
};

// An image control: a picture, or none (a transparent hotspot). Takes clicks; a control without
// handlers swallows them, so a visible overlay keeps them from the hotspot behind it.
class ImageControl : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    explicit ImageControl(QWidget* parent);

    void setPicture(const ArtPicture& picture);
    // The drawing that the control shows on its screen; null for a hotspot.
    QPixmap picture() const;

    // What the control is to assistive technology: a picture by default.
    enum class Kind { Picture, Button, Link, CheckBox, RadioButton };
    void setKind(Kind kind) { kind_ = kind; }
    Kind kind() const { return kind_; }
    // Whether a switch (a check box or radio button) shows on.
    std::function<bool()> isOn;
    // Whether a click would act now, besides reaching the control.
    std::function<bool()> isUsable;
    // What the control does now, where that changes.
    std::function<QString()> describe;
    // Whether a click at the control's centre reaches it, rather than a control in front of it.
    bool reachable() const;
    // What a left click at the control's centre does: the button goes down and up, and the click
    // is reported; nothing when a control in front of it takes the click.
    void click();

    QAccessible::Role accessibleRole() const override;
    void addAccessibleState(QAccessible::State& state) const override;
    QString accessibleDescriptionNow() const override { return describe ? describe() : QString(); }
    bool hasPressAction() const override { return kind_ != Kind::Picture; }
    // The click, once the bus's call has been answered: a click may open a window that waits.
    void accessiblePress() override;
    // Takes the focus from the keyboard (Tab), showing it with a frame; Space or Enter clicks.
    void setTakesFocus();

signals:
    // Button as Qt reports it; shift: 1 Shift, 2 Control, 4 Alt; position within the control.
    void mouseDown(Qt::MouseButton button, int shift, QPoint position);
    void mouseUp(Qt::MouseButton button, int shift, QPoint position);
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ArtPicture picture_;
    bool pressed_ = false;
    Kind kind_ = Kind::Picture;
};

// A shape: a circle or a rectangle with a back colour (when opaque) and a fill colour (when
// solid), and a black outline. Its width is kept as a single-precision value.
class ShapeControl : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    enum class Kind { Rectangle, Circle };
    ShapeControl(QWidget* parent, Kind kind, bool opaqueBack, bool solidFill);

    // A bar whose width shows an amount, `full` being all of it: a progress bar to assistive
    // technology. Otherwise a shape is a picture.
    void setShowsAmount(float full) { full_ = full; }
    QAccessible::Role accessibleRole() const override;
    bool hasPressAction() const override { return false; }
    std::optional<double> accessibleValue() const override;

    void setBackColor(QColor color);
    QColor backColor() const { return back_; }
    void setFillColor(QColor color);
    QColor fillColor() const { return fill_; }
    void setWidthF(float width);
    float widthF() const { return width_; }

signals:
    // The fill colour or the width changed.
    void changed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Kind kind_;
    bool opaqueBack_;
    bool solidFill_;
    QColor back_{Qt::white};
    QColor fill_{Qt::black};
    float width_ = 0;
    float full_ = 0;
};

// A line from (x1, y1) to (x2, y2) in its parent's coordinates. Takes no clicks.
class LineControl : public QWidget {
    Q_OBJECT
public:
    LineControl(QWidget* parent, QPointF from, QPointF to, QColor color);

    void setX2(double x2);
    double x2() const { return to_.x(); }
    QPointF from() const { return from_; }
    QPointF to() const { return to_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void place();
    QPointF from_, to_;
    QColor color_;
};

// A single-line text box whose key events are reported before the text changes.
// Tab stays with the box instead of moving the focus.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent);

signals:
    void keyDown(QKeyEvent* event);
    void keyUp(QKeyEvent* event);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Whether a typed character reaches the text (the key-press handler's say).
    virtual bool acceptsCharacter(QChar c) const;
};

// The frame that shows which control has the keyboard focus, inside `box`: dashes of white on
// black, seen on any colour.
void drawFocusFrame(QPainter& painter, const QRect& box);
// Whether a key activates the focused control, as a click does: Space or Enter.
bool activatesControl(const QKeyEvent& event);
// Enter on a window's focused push button, which outside a dialog passes it on to the window:
// clicks the button. Whether it did.
bool clickFocusedButton(QWidget& window, const QKeyEvent& event);

// Shift state of an event as the design counts it: 1 Shift, 2 Control, 4 Alt.
int shiftMask(Qt::KeyboardModifiers modifiers);

// A control's text colour (its palette's window-text colour).
QColor textColour(const QWidget& control);
void setTextColour(QWidget& control, QColor colour);

// The design's Windows fonts, drawn with the closest fonts that Debian ships.
inline const QString kSansSerif = QStringLiteral("MS Sans Serif");
inline const QString kArial = QStringLiteral("Arial");

// A font of the design. Its size is given in points on the design's 96 dots-per-inch screen and
// set in pixels: the windows are fixed pictures in pixels, so captions keep their places in them
// whatever the screen's resolution.
QFont designFont(const QString& family, double points, bool bold);

}  // namespace pallix
