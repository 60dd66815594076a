#pragma once
// Base64 with the standard alphabet ("+" and "/"), "=" padding and no line
// breaks.

#include <string>
#include <string_view>

namespace xstd {

std::string encode_base64(std::string_view bytes);

// Decodes `text` in place and returns it. Complete groups of four characters
// are decoded from the start; a shorter remainder is ignored, a text shorter
// than four characters decodes to "". A character outside the alphabet
// (white space included) or a misplaced "=" throws xstd::exception
// "Decode error" and leaves `text` unchanged.
std::string& decode_base64(std::string& text);

}  // namespace xstd
