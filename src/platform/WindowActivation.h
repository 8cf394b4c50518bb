#pragma once

#include <QString>

class QWidget;
class QWindow;

namespace pallix {

// Brings a shown window to the front for the user, where the desktop lets a program do that;
// otherwise the desktop is asked to draw the user's attention to it. `token` is the activation
// token that the desktop gave a later start of the program (empty when it gave none): on Wayland
// only a window activated with such a token may take the focus.
void bringForward(QWidget& window, const QString& token);

// The activation token that the desktop gave this start (XDG_ACTIVATION_TOKEN, as a menu, a
// launcher or `gio launch` sets it), when it is one that can be passed on; empty otherwise.
QString activationTokenOfThisStart();

// Whether `token` can stand for an activation token: printable ASCII without spaces, of a
// bounded length.
bool isActivationToken(const QString& token);

// On a Wayland desktop, activates `window` with xdg-activation: with `token`, or, without one,
// with a token that the program asks for its own window, with which the compositor at least marks
// it as wanting attention. Whether an activation was requested; false elsewhere, or where the
// compositor does not offer the protocol.
bool activateOnWayland(QWindow& window, const QString& token);

}  // namespace pallix
