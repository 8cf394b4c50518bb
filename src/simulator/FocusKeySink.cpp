/*
 * Turns the simulated encoder's key positions into Qt key events posted to whichever widget has
 * focus, and chooses, from the PALLIX_SIM_TYPING value, between that sink and those that type
 * through the display server, falling back to the focus sink whenever the named one cannot be
 * made.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <iterator>

#include "KeySink.h"
#include "KeyTable.h"
#include "keys/ScanCodes.h"

namespace pallix::sim {

namespace {

class FocusKeySink : public KeySink {
public:
    void key(int position, bool down) override {
        const auto simKey = keyAtPosition(position);
        QWidget* target = QApplication::focusWidget();
        if (!simKey || !target) return;  // like a keyboard with no focused window
        // Keypad keys carry KeypadModifier, so a receiver can tell K7 from 7 although both are
        // Qt::Key_7.
        Qt::KeyboardModifiers modifiers = simKey->keypad ? Qt::KeypadModifier : Qt::NoModifier;
        const QString text = QString::fromLatin1(simKey->text);
        // With the scan code that a keyboard's key reports, which tells left from right.
        QCoreApplication::postEvent(
            target, new QKeyEvent(down ? QEvent::KeyPress : QEvent::KeyRelease, simKey->qtKey,
                                  modifiers, keys::nativeScanCode(position),
                                  static_cast<quint32>(simKey->keysym), 0, text));
    }
};

}  // namespace

std::unique_ptr<KeySink> makeFocusKeySink() {
    return std::make_unique<FocusKeySink>();
}

std::unique_ptr<KeySink> makeKeySink(const QString& typing, QString* problem) {
    struct Way {
        const char* name;
        std::unique_ptr<KeySink> (*make)();
        const char* needs;
    };
    static const Way ways[] = {
        {"xtest", [] { return makeXTestKeySink(); }, "an X server with the XTest extension"},
        {"wayland", [] { return makeWaylandKeySink(); },
         "a Wayland compositor (WAYLAND_DISPLAY) and the program wtype (Debian's package wtype)"},
    };
    // An empty value asks for the focus sink and reports no problem.
    if (typing.isEmpty()) return makeFocusKeySink();
    const auto way = std::find_if(std::begin(ways), std::end(ways),
                                  [&](const Way& w) { return typing == QLatin1String(w.name); });
    // Names match exactly, case included; a known way whose maker returns nothing and an unknown
    // name both go on to the message below.
    std::unique_ptr<KeySink> sink = way != std::end(ways) ? way->make() : nullptr;
    if (sink) return sink;
    *problem = way != std::end(ways)
                   ? QStringLiteral(
                         "PALLIX_SIM_TYPING=%1 needs %2; the simulated encoder types "
                         "into the focused window instead.")
                         .arg(typing, QLatin1String(way->needs))
                   : QStringLiteral(
                         "PALLIX_SIM_TYPING=%1 is unknown (xtest or wayland); the "
                         "simulated encoder types into the focused window instead.")
                         .arg(typing);
    // problem is written without a null check on both fallback paths, so callers must pass one
    // whenever typing is set.
    return makeFocusKeySink();
}

}  // namespace pallix::sim
