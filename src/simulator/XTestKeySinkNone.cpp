/*
 * Gives no XTest key sink: makeXTestKeySink returns null.
 */
#include "KeySink.h"

namespace pallix::sim {

std::unique_ptr<KeySink> makeXTestKeySink() {
    return nullptr;
}

}  // namespace pallix::sim
