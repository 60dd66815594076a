#include "relay/secure_random.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace relay {
namespace {

void fill_random(unsigned char* out, std::size_t size) {
    if (RAND_bytes(out, static_cast<int>(size)) != 1) {
        // Without a working generator no session value may be handed out.
        throw std::runtime_error("the random generator failed");
    }
}

}  // namespace

std::string random_hex(std::size_t bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    unsigned char raw[64];
    if (bytes > sizeof raw) throw std::invalid_argument("random_hex: too many bytes");
    fill_random(raw, bytes);
    std::string text;
    text.reserve(bytes * 2);
    for (std::size_t i = 0; i < bytes; ++i) {
        text += digits[raw[i] >> 4];
        text += digits[raw[i] & 0x0F];
    }
    return text;
}

std::uint32_t random_below(std::uint32_t bound) {
    // Rejection sampling: values in the uneven tail above the last whole
    // multiple of `bound` are drawn again, so every result is equally likely.
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;) {
        std::uint32_t value = 0;
        fill_random(reinterpret_cast<unsigned char*>(&value), sizeof value);
        if (value < limit) return value % bound;
    }
}

}  // namespace relay
