#include "core/random.h"

namespace mirn {
namespace {
thread_local unsigned g_state = 1;
}

void seed_random(unsigned seed) { g_state = seed; }

int random15() {
    // The classic linear congruential step; the upper bits are the result.
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

}  // namespace mirn
