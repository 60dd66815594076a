#pragma once
// Byte-string helpers: hexadecimal, line ends, case, trimming, splitting and
// joining. Every function works on bytes and knows nothing of encodings.

#include <string>
#include <string_view>
#include <vector>

namespace xstd {

// Each byte as two lower-case hexadecimal digits, high half first.
std::string to_hex(std::string_view bytes);

// `text` without all of its trailing carriage returns and line feeds.
std::string strip_line_end(std::string_view text);

// Each byte mapped by the C library's tolower / toupper.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// `text` without the leading and trailing bytes that occur in `set`.
std::string trim(std::string_view set, std::string_view text);

// The non-empty runs of bytes between any of the bytes of `delimiters`, in order.
std::vector<std::string> split(std::string_view delimiters, std::string_view text);

// The elements with `separator` between them; an empty list gives "".
std::string join(const std::vector<std::string>& list, std::string_view separator);

}  // namespace xstd
