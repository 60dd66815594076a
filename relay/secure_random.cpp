#include "relay/secure_random.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace relay {
namespace {

// Random bytes are drawn from OpenSSL in blocks and handed out from a
// per-thread pool: one draw per value would cost more than the call it
// serves. Bytes are never handed out twice.
constexpr std::size_t pool_size = 4096;

void fill_random(unsigned char* out, std::size_t size) {
    thread_local unsigned char pool[pool_size];
    thread_local std::size_t left = 0;
    while (size > 0) {
        if (left == 0) {
            if (RAND_bytes(pool, static_cast<int>(pool_size)) != 1) {
                // Without a working generator no session value may be handed out.
                throw std::runtime_error("the random generator failed");
            }
            left = pool_size;
        }
        const std::size_t taken = std::min(size, left);
        unsigned char* from = pool + pool_size - left;
        std::memcpy(out, from, taken);
        std::memset(from, 0, taken);
        left -= taken;
        out += taken;
        size -= taken;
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
