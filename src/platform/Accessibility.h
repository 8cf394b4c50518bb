#pragma once

#include <QAccessible>
#include <QString>
#include <optional>

class QWidget;

namespace pallix {

// What a control that draws itself tells assistive technology: screen readers, and tools that
// drive a program through the desktop's accessibility bus. Qt knows its own controls; a control
// painted by the program derives from this as well, and installAccessibility() makes Qt ask it.
// The widget's accessibleName() is the name, its accessibleDescription() or else its tool-tip
// the description.
class AccessibleControl {
public:
    virtual ~AccessibleControl() = default;

    virtual QAccessible::Role accessibleRole() const = 0;
    // Adds what the control shows now: checkable and checked, unavailable (disabled), pressed.
    virtual void addAccessibleState(QAccessible::State& state) const { (void)state; }
    // A name that follows what the control shows; empty: the widget's accessibleName().
    virtual QString accessibleNameNow() const { return {}; }
    // A description that follows what the control shows; empty: the widget's
    // accessibleDescription(), or else its tool-tip.
    virtual QString accessibleDescriptionNow() const { return {}; }
    // Whether the control has a press action (the bus's "Press"), and the action itself: exactly
    // what a click on the control does, guards included.
    virtual bool hasPressAction() const { return true; }
    virtual void accessiblePress() {}
    // A control that shows an amount (a progress bar): its value from 0 to 100.
    virtual std::optional<double> accessibleValue() const { return std::nullopt; }
};

// Leaves a widget that only decorates (a picture, a lamp, a line, a shadow) out of its parent's
// controls as assistive technology sees them. Marks the parent too: mark a decoration before
// anything asks for the parent's controls, as the parent's constructor does.
void setDecoration(QWidget& decoration);

// Makes Qt ask AccessibleControl and leave decorations out. Once per program, after its
// QApplication.
void installAccessibility();

// Tells assistive technology that the state of `control` may have changed.
void tellStateChanged(QWidget& control);

}  // namespace pallix
