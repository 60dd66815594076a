/*
 * Percent-style form encoding and its tolerant reverse, each a single pass over the input with no
 * state between calls.
 */
#include "rpt/form_encoding.h"

namespace mirn {
namespace {

bool copied_as_is(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string form_encode(std::string_view bytes) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string encoded;
    // At most three output bytes per input byte, so one reservation covers the worst case.
    encoded.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (copied_as_is(c)) {
            encoded += byte;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            // High nibble then low: byte 0x2F gives "%2f".
            encoded += hex_digits[c >> 4];
            encoded += hex_digits[c & 0x0F];
        }
    }
    return encoded;
}

std::string form_decode(std::string_view text) {
    std::string decoded;
    // Decoding never lengthens the text, so its size bounds the result.
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            decoded += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            // Both digits were checked above; "%4A" gives 4*16+10=74, and i skips past the two
            // digits.
            decoded += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            decoded += c;
        }
    }
    return decoded;
}

}  // namespace mirn
