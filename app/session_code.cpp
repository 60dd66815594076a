#include "app/session_code.h"

#include <array>

#include "core/random.h"

namespace qor {
namespace {

constexpr std::array<int, session_code_bits> code_bit_order = {
    10, 9, 15, 2, 13, 7, 3, 11, 6, 1, 4, 12, 5, 14, 8, 0, 18, 16, 17, 19};
constexpr std::uint32_t encode_mask = 0xAAAAA;
constexpr std::uint32_t decode_mask = 0xAAAA0;
constexpr int nibble_count = 15;

}  // namespace

int encode_session_code(int number, int nibble) {
    const std::uint32_t v =
        ((static_cast<std::uint32_t>(number) << 4) + static_cast<std::uint32_t>(nibble)) ^
        encode_mask;
    std::uint32_t c = 0;
    for (int i = 0; i < session_code_bits; ++i) {
        if ((v >> i) & 1u) c |= 1u << code_bit_order[static_cast<std::size_t>(i)];
    }
    return static_cast<int>(c) + session_code_base;
}

int encode_session_code(int number) {
    return encode_session_code(number, mirn::random15() % nibble_count);
}

int decode_session_code(int code) {
    // Only the code's 20 bits count; the bits above them reach the number
    // unpermuted, so a code out of range never decodes to a valid number.
    const std::uint32_t c = static_cast<std::uint32_t>(code - session_code_base);
    std::uint32_t b = c & ~((1u << session_code_bits) - 1u);
    for (int i = 0; i < session_code_bits; ++i) {
        if ((c >> code_bit_order[static_cast<std::size_t>(i)]) & 1u) b |= 1u << i;
    }
    return static_cast<std::int32_t>(b ^ decode_mask) >> 4;
}

}  // namespace qor
