// Prints an activation token that the Wayland compositor of WAYLAND_DISPLAY gives, as a desktop's
// launcher gets one for a program it starts: a client of xdg_activation_v1 of its own, with no
// window. Exits 1, saying why, when it gets none.
#include <wayland-client.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "xdg-activation-v1-client-protocol.h"

namespace {

xdg_activation_v1* activation = nullptr;
std::string token;

constexpr wl_registry_listener kRegistry{
    [](void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        if (std::string_view(interface) == xdg_activation_v1_interface.name)
            activation = static_cast<xdg_activation_v1*>(
                wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    },
    [](void*, wl_registry*, uint32_t) {},
};
constexpr xdg_activation_token_v1_listener kToken{
    [](void*, xdg_activation_token_v1*, const char* given) { token = given; },
};

int fail(const char* why) {
    std::fprintf(stderr, "activation_token: %s\n", why);
    return 1;
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return fail("no Wayland display");
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, nullptr);
    wl_display_roundtrip(display);
    if (!activation) return fail("the compositor offers no xdg_activation_v1");
    xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(request, &kToken, nullptr);
    xdg_activation_token_v1_commit(request);
    for (int trip = 0; trip < 3 && token.empty(); ++trip) wl_display_roundtrip(display);
    xdg_activation_token_v1_destroy(request);
    xdg_activation_v1_destroy(activation);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (token.empty()) return fail("the compositor gave no token");
    std::printf("%s\n", token.c_str());
    return 0;
}
