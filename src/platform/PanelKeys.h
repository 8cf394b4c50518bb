#pragma once

#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

namespace pallix {

// Makes every key of a window the arcade panel's: a key pressed or let go while any control of
// `window` has the focus goes to `onKey` instead of that control (the panel is a keyboard, and its
// keys must never work the window's buttons); the desktop's auto-repeats are swallowed. Lives as
// long as the window, its parent.
class PanelKeys : public QObject {
    Q_OBJECT
public:
    PanelKeys(QWidget& window, std::function<void(const QKeyEvent&)> onKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::function<void(const QKeyEvent&)> onKey_;
};

}  // namespace pallix
