#pragma once
// Form encoding of bytes for HTTP-style heads: A-Z, a-z, 0-9 and "_" stay as
// they are, a space becomes "+", every other byte becomes "%" and two
// lower-case hexadecimal digits.

#include <string>
#include <string_view>

namespace mirn {

std::string form_encode(std::string_view bytes);

}  // namespace mirn
