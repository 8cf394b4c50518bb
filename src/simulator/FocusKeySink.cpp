#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "KeySink.h"
#include "KeyTable.h"

namespace pallix::sim {

namespace {

class FocusKeySink : public KeySink {
public:
    void key(int position, bool down) override {
        const auto simKey = keyAtPosition(position);
        QWidget* target = QApplication::focusWidget();
        if (!simKey || !target) return;  // like a keyboard with no focused window
        Qt::KeyboardModifiers modifiers = simKey->keypad ? Qt::KeypadModifier : Qt::NoModifier;
        const QString text = QString::fromLatin1(simKey->text);
        QCoreApplication::postEvent(
            target, new QKeyEvent(down ? QEvent::KeyPress : QEvent::KeyRelease, simKey->qtKey,
                                  modifiers, 0, static_cast<quint32>(simKey->keysym), 0, text));
    }
};

}  // namespace

std::unique_ptr<KeySink> makeFocusKeySink() {
    return std::make_unique<FocusKeySink>();
}

}  // namespace pallix::sim
