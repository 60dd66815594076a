#pragma once
// The per-thread pseudo-random generator with the 0..32767 range of the C
// library's rand(); every library thread seeds it from the time at start.

namespace mirn {

void seed_random(unsigned seed);
// The next value, 0 to 32767.
int random15();

}  // namespace mirn
