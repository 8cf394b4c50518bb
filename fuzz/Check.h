#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Ends the run when a promise of the code under test does not hold; libFuzzer then keeps the
// input that broke it.
inline void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

}  // namespace fuzz
