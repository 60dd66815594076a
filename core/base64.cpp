/*
 * Encodes and decodes Base64 through the alphabet and a 256-entry reverse table that is built from
 * it at compile time. Encoding packs each three bytes into a 24-bit group and writes its four
 * 6-bit indices. Decoding reverses that per group of four and checks where "=" may appear. Every
 * decoding failure throws through decode_error.
 */
#include "core/base64.h"

#include <array>

#include "core/exception.h"

namespace xstd {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Marks bytes outside the alphabet; it can never be mistaken for a real index, which is always 0
// to 63.
constexpr int not_in_alphabet = -1;

constexpr std::array<int, 256> make_values() {
    std::array<int, 256> values{};
    values.fill(not_in_alphabet);
    // The cast keeps a signed char from indexing below 0, so every byte value 0 to 255 has an
    // entry.
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(alphabet[i])] = i;
    return values;
}

constexpr std::array<int, 256> values = make_values();

[[noreturn]] void decode_error(const char* function, int line) {
    throw exception{"Decode error", "/xstd/base64/decode", function, __FILE__, line};
}

unsigned base64_char(char c) {
    const int value = values[static_cast<unsigned char>(c)];
    if (value == not_in_alphabet) decode_error("base64_char", __LINE__);
    return static_cast<unsigned>(value);
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
    std::string text;
    // Four characters for each started group of three bytes: 5 bytes give (7 / 3) * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Example: "Man" is 77, 97, 110, which gives group 0x4D616E, indices 19, 22, 5 and 46, and
        // the text "TWFu".
        const unsigned group = static_cast<unsigned char>(bytes[i]) << 16 |
                               static_cast<unsigned char>(bytes[i + 1]) << 8 |
                               static_cast<unsigned char>(bytes[i + 2]);
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        text += alphabet[group >> 6 & 63];
        text += alphabet[group & 63];
    }
    // A remainder of 1 byte writes two characters and "=="; 2 bytes write three characters and
    // "=". For example, "M" gives "TQ==".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        text += rest == 2 ? alphabet[group >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

std::string& decode_base64(std::string& text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t pos = 0; pos + 4 <= text.size(); pos += 4) {
        // Padding is accepted only in the final group of four.
        const bool last_group = pos + 4 == text.size();
        unsigned group = base64_char(text[pos]) << 18 | base64_char(text[pos + 1]) << 12;
        // "=" in the third place means the group holds one byte, so the fourth character must also
        // be "=".
        if (text[pos + 2] == '=') {
            if (text[pos + 3] != '=' || !last_group) decode_error("xstd::decode_base64", __LINE__);
            bytes += static_cast<char>(group >> 16);
            break;
        }
        group |= base64_char(text[pos + 2]) << 6;
        // "=" only in the fourth place means the group holds two bytes.
        if (text[pos + 3] == '=') {
            if (!last_group) decode_error("xstd::decode_base64", __LINE__);
            bytes += static_cast<char>(group >> 16);
            bytes += static_cast<char>(group >> 8 & 0xFF);
            break;
        }
        group |= base64_char(text[pos + 3]);
        bytes += static_cast<char>(group >> 16);
        bytes += static_cast<char>(group >> 8 & 0xFF);
        bytes += static_cast<char>(group & 0xFF);
    }
    // The output is built aside and swapped in only at the end, so a throw part way through leaves
    // `text` as it was.
    text.swap(bytes);
    return text;
}

}  // namespace xstd
