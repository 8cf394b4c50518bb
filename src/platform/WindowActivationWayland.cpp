/*
 * Activates a Qt window on a Wayland desktop through the xdg-activation protocol.
 * activateOnWayland gets the wl_display and the window's wl_surface from Qt's native interface. It
 * then builds an Activation for that one call, whose constructor binds the protocol's global on a
 * private event queue. A valid token from a later start is used as given; otherwise tokenFor asks
 * the compositor for a token for the window's own surface. The Activation and everything it bound
 * are destroyed when the call returns.
 */
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QWindow>
#include <string>
#include <string_view>

#include "WindowActivation.h"
#include "xdg-activation-v1-client-protocol.h"

namespace pallix {

namespace {

// The compositor's xdg_activation_v1, bound on an event queue of its own, so that its events
// never mix with Qt's; everything is released as it goes out of scope.
class Activation {
public:
    // Each failing step returns early and leaves offered() false.
    explicit Activation(wl_display* display)
        : display_(display), queue_(wl_display_create_queue(display)) {
        if (!queue_) return;
        // The registry is requested through a wrapper proxy set to the private queue, so its
        // events arrive there and not on Qt's default queue; the wrapper is not needed once the
        // registry exists.
        auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        if (!wrapped) return;
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
        registry_ = wl_display_get_registry(wrapped);
        wl_proxy_wrapper_destroy(wrapped);
        if (!registry_) return;
        static constexpr wl_registry_listener kListener{
            [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
                auto* self = static_cast<Activation*>(data);
                // Binds only the first xdg_activation_v1 that is announced, at version 1.
                if (self->activation_ ||
                    std::string_view(interface) != xdg_activation_v1_interface.name)
                    return;
                self->activation_ = static_cast<xdg_activation_v1*>(
                    wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
            },
            [](void*, wl_registry*, uint32_t) {},
        };
        wl_registry_add_listener(registry_, &kListener, this);
        // One round trip on the private queue delivers the announced globals, so offered() is
        // settled when the constructor returns.
        wl_display_roundtrip_queue(display_, queue_);
    }
    ~Activation() {
        // Releases in reverse order of creation; the flush sends the destroy requests before the
        // queue goes away.
        if (activation_) xdg_activation_v1_destroy(activation_);
        if (registry_) wl_registry_destroy(registry_);
        if (queue_) {
            wl_display_flush(display_);
            wl_event_queue_destroy(queue_);
        }
    }
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;

    bool offered() const { return activation_ != nullptr; }

    // A token for the program's own window, as the compositor gives it; empty where it gives
    // none within a few round trips.
    std::string tokenFor(wl_surface* surface) {
        // Needs offered() to be true, since it uses activation_ directly.
        xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation_);
        if (!request) return {};
        std::string token;
        // The done event writes the compositor's token into the string passed as data.
        static constexpr xdg_activation_token_v1_listener kListener{
            [](void* data, xdg_activation_token_v1*, const char* given) {
                *static_cast<std::string*>(data) = given;
            },
        };
        xdg_activation_token_v1_add_listener(request, &kListener, &token);
        xdg_activation_token_v1_set_surface(request, surface);
        // The desktop file name, when set, is sent as the app id.
        const QByteArray appId = QGuiApplication::desktopFileName().toUtf8();
        if (!appId.isEmpty()) xdg_activation_token_v1_set_app_id(request, appId.constData());
        xdg_activation_token_v1_commit(request);
        // Up to three round trips on the private queue, stopping once the token has arrived or a
        // round trip fails.
        for (int trip = 0; trip < 3 && token.empty(); ++trip)
            if (wl_display_roundtrip_queue(display_, queue_) < 0) break;
        // The request is destroyed whether or not a token came.
        xdg_activation_token_v1_destroy(request);
        return token;
    }

    void activate(const std::string& token, wl_surface* surface) {
        xdg_activation_v1_activate(activation_, token.c_str(), surface);
    }

private:
    wl_display* display_;
    wl_event_queue* queue_;
    wl_registry* registry_ = nullptr;
    xdg_activation_v1* activation_ = nullptr;
};

}  // namespace

bool activateOnWayland(QWindow& window, const QString& token) {
    // Qt's platform name on Wayland starts with "wayland", as in "wayland-egl"; elsewhere this
    // returns false, so bringForward falls back.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native) return false;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", &window));
    if (!display || !surface) return false;
    Activation activation(display);
    if (!activation.offered()) return false;
    // An unusable token counts as none, so the program asks for a token of its own.
    const std::string given = isActivationToken(token) ? token.toStdString() : std::string();
    const std::string used = given.empty() ? activation.tokenFor(surface) : given;
    // No token within the round trips counts as not activated, which lets the caller fall back.
    if (used.empty()) return false;
    activation.activate(used, surface);
    return true;
}

}  // namespace pallix
