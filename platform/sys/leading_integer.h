#pragma once
// The number at the start of a text, read the way the C library's atoi reads
// it (leading white space, an optional sign, decimal digits up to the first
// other byte; no digits give 0), but without undefined behaviour: a value
// beyond the range of int is clamped to INT_MIN or INT_MAX.

#include <string_view>

namespace sys {

int leading_integer(std::string_view text);

}  // namespace sys
