/*
 * Sends each key press and release aimed at any control of one window to a callback instead of
 * that control. The constructor installs the filter on the whole application, so it sees key
 * events before the controls do.
 */
#include "PanelKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <utility>

namespace pallix {

PanelKeys::PanelKeys(QWidget& window, std::function<void(const QKeyEvent&)> onKey)
    : QObject(&window), window_(window), onKey_(std::move(onKey)) {
    qApp->installEventFilter(this);
}

bool PanelKeys::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != &window_) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (!key.isAutoRepeat()) onKey_(key);
    // Returning true for a dropped auto-repeat as well means the control never sees it.
    return true;
}

}  // namespace pallix
