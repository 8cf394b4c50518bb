#include "WindowActivation.h"

namespace pallix {

// Built without Wayland's client library: the windowing system's own way is the only one.
bool activateOnWayland(QWindow&, const QString&) {
    return false;
}

}  // namespace pallix
