#pragma once
// Unpredictable values for session numbers, ids, keys and login challenges,
// from OpenSSL's generator (seeded once by OpenSSL from the kernel). A guess
// of one session's values must tell nothing about another's, so nothing
// here is sequential or derived from time.

#include <cstdint>
#include <string>

namespace relay {

// `bytes` random bytes as 2 * `bytes` lower-case hexadecimal digits.
std::string random_hex(std::size_t bytes);
// A uniformly distributed value below `bound` (which must be above 0).
std::uint32_t random_below(std::uint32_t bound);

}  // namespace relay
