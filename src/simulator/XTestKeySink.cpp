// Qt's headers come before X11's, whose macros (Bool, Status) clash with them.
#include <QGuiApplication>

#include "KeySink.h"
#include "KeyTable.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace pallix::sim {

namespace {

// Types each key as an XTest fake key event on the application's X display, flushed so it goes out
// at once.
class XTestKeySink : public KeySink {
public:
    explicit XTestKeySink(Display* display) : display_(display) {}

    void key(int position, bool down) override {
        const auto simKey = keyAtPosition(position);
        if (!simKey) return;
        const KeyCode code = XKeysymToKeycode(display_, simKey->keysym);
        // Keycode 0 means the current keyboard map has no key for this keysym, so nothing is
        // typed.
        if (code == 0) return;
        // The last argument, CurrentTime, is 0 here and asks for no delay before the event.
        XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
        XFlush(display_);
    }

private:
    Display* display_;
};

}  // namespace

std::unique_ptr<KeySink> makeXTestKeySink() {
    // Null unless a Qt application runs on X11 with a display that has the XTest extension.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) return nullptr;
    return std::make_unique<XTestKeySink>(display);
}

}  // namespace pallix::sim
