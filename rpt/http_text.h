#pragma once
// What the two HTTP head parsers share: the bound on the size of a head, the
// blank sets, decimal numbers and ASCII case changes.

#include <cstddef>
#include <string_view>

namespace mirn::http_text {

// No head (start line, header lines and the empty line that ends them) may be
// longer than this; a peer that never ends its head is cut off here.
inline constexpr std::size_t max_head_size = 64 * 1024;

// Blanks that separate words and surround header values.
inline constexpr std::string_view blanks = " \t";
// White space trimmed around names and values of response heads.
inline constexpr std::string_view white_space = " \t\r\n";

// Reads `text` as a decimal number made only of digits (no sign, no blanks).
// False when it is empty, holds anything else or does not fit an int.
bool parse_decimal(std::string_view text, int& value);

inline char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace mirn::http_text
