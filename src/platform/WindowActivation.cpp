/*
 * Validates activation tokens, reads this start's token from the environment, and raises a window,
 * trying Wayland's xdg-activation first and falling back to Qt's raise, activate and alert.
 */
#include "WindowActivation.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace pallix {

namespace {

constexpr qsizetype kLongestToken = 255;

}  // namespace

bool isActivationToken(const QString& token) {
    // Accepts 1 to 255 characters from '!' to '~': "abc-1" passes, "a b" fails on the space.
    if (token.isEmpty() || token.size() > kLongestToken) return false;
    return std::all_of(token.cbegin(), token.cend(),
                       [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x7f; });
}

QString activationTokenOfThisStart() {
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    return isActivationToken(token) ? token : QString();
}

void bringForward(QWidget& window, const QString& token) {
    // Clears only the minimised bit, so a maximised window stays maximised.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    if (QWindow* handle = window.windowHandle(); handle && activateOnWayland(*handle, token))
        return;
    window.raise();
    window.activateWindow();
    QApplication::alert(&window);
}

}  // namespace pallix
