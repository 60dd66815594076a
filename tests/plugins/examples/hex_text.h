#pragma once
// Bytes as lowercase hex text and back, for bytes that cross a text link.

#include <stdexcept>
#include <string>

namespace example_test {

inline std::string to_hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Throws on odd or non-hex text.
inline std::string from_hex(const std::string& hex) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw std::runtime_error("not a hex digit: " + std::string(1, c));
    };
    if (hex.size() % 2 != 0) throw std::runtime_error("odd hex text");
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes += static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
    }
    return bytes;
}

}  // namespace example_test
