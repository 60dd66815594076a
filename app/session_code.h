#pragma once
// The session code a person reads out and types, and the relay session
// number behind it. The code hides the number with a random nibble, an XOR
// mask and a fixed bit permutation of 20 positions, so that one number has
// 15 valid codes and neighbouring numbers do not give neighbouring codes.

#include <cstdint>

namespace qor {

inline constexpr int session_code_base = 1000;
inline constexpr int session_code_bits = 20;

// The code of relay session `number` with `nibble` (0 to 14) as its random
// part.
int encode_session_code(int number, int nibble);
// The code of `number` with a random nibble.
int encode_session_code(int number);
// The relay session number of `code`; a code outside 1000 to 1000 + 2^20 - 1
// gives a number that no session has (negative or above 65535).
int decode_session_code(int code);

}  // namespace qor
