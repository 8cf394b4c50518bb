/*
 * Installs a Qt accessibility factory that gives two kinds of widget an interface of their own,
 * and leaves every other widget to Qt's own interfaces by returning null. A widget that derives
 * from AccessibleControl gets ControlAccessible, which asks the control for its name, description,
 * state, value and press action each time, falling back to the widget's own name and its
 * description or tool-tip. A widget whose parent-marking property is set gets WindowAccessible,
 * which lists only child widgets that are neither windows nor marked decorations. setDecoration
 * writes both properties, and factory reads the parent's flag only when Qt asks for that widget's
 * interface.
 */
#include "Accessibility.h"

#include <QAccessibleWidget>
#include <QTextDocumentFragment>
#include <QWidget>

namespace pallix {
namespace {

// Set on the decoration itself; controls() skips children that carry it.
const char* const kDecoration = "pallixDecoration";
// Set on the decoration's parent; factory gives WindowAccessible only to widgets that carry it.
const char* const kHasDecorations = "pallixHasDecorations";

bool isDecoration(const QObject* object) {
    return object->property(kDecoration).toBool();
}

// A tool-tip as words: one that Qt would show as rich text is read without its markup.
QString plainDescription(const QWidget& widget) {
    // An explicit description wins over the tool-tip.
    if (!widget.accessibleDescription().isEmpty()) return widget.accessibleDescription();
    const QString tip = widget.toolTip();
    // e.g. a tip "<b>Save</b> the file" is read as "Save the file"; a tip that does not look like
    // rich text is returned unchanged.
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// A window whose controls are told without its decorations.
class WindowAccessible : public QAccessibleWidget {
public:
    // A top-level widget is a Window, an embedded one a Client.
    explicit WindowAccessible(QWidget* window)
        : QAccessibleWidget(window,
                            window->isWindow() ? QAccessible::Window : QAccessible::Client) {}

    // The list is rebuilt on every call, so the count, child() and indexOfChild() agree for as
    // long as the children do not change.
    int childCount() const override { return static_cast<int>(controls().size()); }

    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> list = controls();
        if (index < 0 || index >= list.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(list[index]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        // A child that is not a widget casts to null and is not found, as is a decoration, giving
        // -1.
        return static_cast<int>(controls().indexOf(qobject_cast<QWidget*>(child->object())));
    }

    // Searches front to back, so where controls overlap the topmost visible one wins.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QWidget* control : controls()) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
            if (face && face->rect().contains(x, y) && !face->state().invisible) return face;
        }
        return nullptr;
    }

private:
    // The children that are controls, front to back as a click would find them.
    QList<QWidget*> controls() const {
        QList<QWidget*> list;
        const QObjectList& children = widget()->children();
        // Later children are stacked above earlier ones, so walking backwards gives front-to-back
        // order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            auto* control = qobject_cast<QWidget*>(*it);
            // Child windows such as dialogs are left out along with decorations.
            if (control && !control->isWindow() && !isDecoration(control)) list.append(control);
        }
        return list;
    }
};

// A control that draws itself, told through AccessibleControl.
class ControlAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    ControlAccessible(QWidget* widget, AccessibleControl& control)
        : QAccessibleWidget(widget, control.accessibleRole()), control_(control) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString now = control_.accessibleNameNow();
            return now.isEmpty() ? widget()->accessibleName() : now;
        }
        if (t == QAccessible::Description) {
            const QString now = control_.accessibleDescriptionNow();
            return now.isEmpty() ? plainDescription(*widget()) : now;
        }
        if (t == QAccessible::Value) {
            const std::optional<double> value = control_.accessibleValue();
            // QString::number with 'f' and no decimals rounds, e.g. 42.6 gives "43%"; no value
            // gives an empty text.
            return value ? QString::number(*value, 'f', 0) + u'%' : QString();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        control_.addAccessibleState(s);
        return s;
    }

    QStringList actionNames() const override {
        if (!control_.hasPressAction()) return {};
        return {pressAction()};
    }

    void doAction(const QString& action) override {
        // The check is repeated here because an action name may arrive after the control has lost
        // its press action.
        if (action == pressAction() && control_.hasPressAction()) control_.accessiblePress();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The value interface is offered only while the control currently has a value, so a
        // control without one is not presented as holding an amount.
        if (type == QAccessible::ValueInterface && control_.accessibleValue())
            return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return control_.accessibleValue().value_or(0); }
    // The value is read-only; whatever is set is ignored.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    AccessibleControl& control_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    // AccessibleControl is checked first, so a drawn control that also holds decorations is
    // described by ControlAccessible.
    if (auto* control = dynamic_cast<AccessibleControl*>(widget))
        return new ControlAccessible(widget, *control);
    if (widget->property(kHasDecorations).toBool()) return new WindowAccessible(widget);
    return nullptr;
}

}  // namespace

void setDecoration(QWidget& decoration) {
    if (QWidget* parent = decoration.parentWidget()) parent->setProperty(kHasDecorations, true);
    decoration.setProperty(kDecoration, true);
}

void installAccessibility() {
    QAccessible::installFactory(factory);
}

void tellStateChanged(QWidget& control) {
    // Without an active assistive client no event is built.
    if (!QAccessible::isActive()) return;
    // Only the flags that may have changed are set, so the client reads those states again.
    QAccessible::State changed;
    changed.disabled = true;
    changed.checked = true;
    changed.pressed = true;
    QAccessibleStateChangeEvent event(&control, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace pallix
