/*
 * Each function copies its input into a new std::string and never changes the caller's text. Case
 * mapping goes through one byte-mapping helper that applies a per-byte function. Trimming,
 * line-end stripping and splitting work through string_view searches for bytes in or outside a
 * set.
 */
#include "core/text.h"

#include <cctype>

namespace xstd {
namespace {

// Each byte is passed as unsigned char, because std::tolower and std::toupper are undefined for
// negative values other than EOF, which a plain char above 0x7F would give.
template <class Map>
std::string map_bytes(std::string_view text, Map map) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(map(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

std::string to_hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        // The high four bits pick the first digit, so byte 0xA5 becomes "a5".
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

std::string strip_line_end(std::string_view text) {
    const auto end = text.find_last_not_of("\r\n");
    // When every byte is a line end, find_last_not_of gives npos and the result is empty; for
    // "ab\r\n" the last kept byte is at 1, so "ab" is returned.
    return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::string to_lower(std::string_view text) {
    return map_bytes(text, [](unsigned char c) { return std::tolower(c); });
}

std::string to_upper(std::string_view text) {
    return map_bytes(text, [](unsigned char c) { return std::toupper(c); });
}

std::string trim(std::string_view set, std::string_view text) {
    const auto first = text.find_first_not_of(set);
    // A text made only of bytes from `set` (or an empty text) gives "".
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(set);
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> split(std::string_view delimiters, std::string_view text) {
    std::vector<std::string> tokens;
    std::size_t pos = text.find_first_not_of(delimiters);
    while (pos != std::string_view::npos) {
        const std::size_t end = text.find_first_of(delimiters, pos);
        // An npos end passes npos as the length, which takes the rest of the text; for delimiters
        // "," and ",a,,b" the tokens are "a" and "b".
        tokens.emplace_back(text.substr(pos, end == std::string_view::npos ? end : end - pos));
        pos = end == std::string_view::npos ? end : text.find_first_not_of(delimiters, end);
    }
    return tokens;
}

std::string join(const std::vector<std::string>& list, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) joined += separator;
        joined += list[i];
    }
    return joined;
}

}  // namespace xstd
