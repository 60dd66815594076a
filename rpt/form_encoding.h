#pragma once
// Form encoding of bytes for HTTP-style heads: A-Z, a-z, 0-9 and "_" stay as
// they are, a space becomes "+", every other byte becomes "%" and two
// lower-case hexadecimal digits.

#include <string>
#include <string_view>

namespace mirn {

std::string form_encode(std::string_view bytes);

// The reverse: "+" becomes a space and "%" with two hexadecimal digits (either
// case) the byte of that value. A "%" not followed by two hexadecimal digits
// is kept as it stands, so "100%" and "%zz" decode to themselves.
std::string form_decode(std::string_view text);

}  // namespace mirn
