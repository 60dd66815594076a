#pragma once
// Unpredictable bytes from the kernel (getrandom), for the tunnel's id and
// Digest's client nonce. No per-thread state, so the short-lived tunnel
// threads leave nothing behind.

#include <string>

namespace mirn {

// `count` random bytes; throws code 20005 naming "mirn::random_bytes" when
// the kernel gives none.
std::string random_bytes(std::size_t count);

}  // namespace mirn
