#pragma once
// Conversion between UTF-8 byte strings and UTF-16 text. Malformed input never
// fails: each bad sequence becomes U+FFFD.

#include <string>
#include <string_view>

namespace xstd {

// Decodes UTF-8. A stray or invalid byte, a sequence cut short, an overlong
// form, a 5- or 6-byte form, a surrogate code point, U+FFFE, U+FFFF and
// anything above U+10FFFF each give U+FFFD; code points above U+FFFF become
// surrogate pairs.
std::u16string utf8_to_wide(std::string_view text);

// Encodes UTF-16 as UTF-8. Surrogate pairs are combined; a surrogate without
// its partner gives U+FFFD, so the result is always valid UTF-8.
std::string wide_to_utf8(std::u16string_view text);

}  // namespace xstd
