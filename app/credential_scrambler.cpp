/*
 * Turns a credential into 256 letters and back. The text fills a zeroed 128-byte buffer. Each byte
 * is XORed with its position plus the previous output byte, and each output byte is written as two
 * letters, low four bits first. unscramble_credential runs the chain backwards from the same
 * start.
 */
#include "app/credential_scrambler.h"

#include <array>
#include <cstdint>

namespace qor {
namespace {

constexpr std::size_t buffer_size = 128;
constexpr std::uint8_t chain_start = 0x5A;

}  // namespace

std::string scramble_credential(std::string_view text) {
    std::array<std::uint8_t, buffer_size> buffer{};
    // At most 127 bytes are copied, so buffer[127], and every byte after the text, stays zero and
    // marks its end.
    for (std::size_t i = 0; i < text.size() && i < scrambled_text_limit && text[i] != '\0'; ++i) {
        buffer[i] = static_cast<std::uint8_t>(text[i]);
    }
    std::string letters;
    letters.reserve(2 * buffer_size);
    std::uint8_t p = chain_start;
    for (std::size_t i = 0; i < buffer_size; ++i) {
        p = static_cast<std::uint8_t>(static_cast<std::uint8_t>(i + p) ^ buffer[i]);
        // Each four-bit half becomes one of 16 letters; a byte 0x3C, for example, is written as
        // 'M' then 'D'.
        letters += static_cast<char>('A' + (p & 0x0F));
        letters += static_cast<char>('A' + ((p >> 4) & 0x0F));
    }
    return letters;
}

std::optional<std::string> unscramble_credential(std::string_view letters) {
    if (letters.size() != 2 * buffer_size) return std::nullopt;
    std::string text;
    std::uint8_t previous = chain_start;
    bool ended = false;
    for (std::size_t i = 0; i < buffer_size; ++i) {
        const char low = letters[2 * i];
        const char high = letters[2 * i + 1];
        if (low < 'A' || low > 'P' || high < 'A' || high > 'P') return std::nullopt;
        const auto p = static_cast<std::uint8_t>((low - 'A') | ((high - 'A') << 4));
        // Each byte is recovered with the previous pair's chain byte, not with decoded text, so
        // one wrong pair spoils only two bytes.
        const auto byte = static_cast<std::uint8_t>(p ^ static_cast<std::uint8_t>(i + previous));
        previous = p;
        // Bytes after the first zero are still checked for valid letters but dropped, so the text
        // ends at the first zero.
        if (byte == 0) ended = true;
        if (!ended) text += static_cast<char>(byte);
    }
    return text;
}

}  // namespace qor
