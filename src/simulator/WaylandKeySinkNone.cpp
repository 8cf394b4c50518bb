/*
 * Gives no Wayland key sink: makeWaylandKeySink returns null for any program.
 */
#include "KeySink.h"

namespace pallix::sim {

std::unique_ptr<KeySink> makeWaylandKeySink(const QString&) {
    return nullptr;
}

}  // namespace pallix::sim
