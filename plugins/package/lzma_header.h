#pragma once
// The 13-byte head of an LZMA stream in the single-stream container: the
// properties byte (lc + 9 * lp + 45 * pb), the dictionary size and the
// uncompressed size, both little-endian. Pure: no allocation beyond the
// returned value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qor {

constexpr std::size_t lzma_header_bytes = 13;
// Properties bytes from this value up name no valid lc, lp and pb.
constexpr unsigned lzma_properties_limit = 225;
// The largest uncompressed size we decode: plugins are libraries and their
// data files, far below this; a larger announcement is refused before any
// memory is reserved for it.
constexpr std::uint32_t max_unpacked_bytes = 256u << 20;

struct lzma_header {
    unsigned properties = 0;
    std::uint32_t dictionary_bytes = 0;
    std::uint32_t unpacked_bytes = 0;
};

// Reads the head of `payload`. Throws package_error for a payload shorter
// than the head, a properties byte of 225 or more, an uncompressed size
// whose high 32 bits are not zero (this includes the "unknown" size) or one
// above max_unpacked_bytes.
lzma_header read_lzma_header(std::string_view payload);

// Writes `unpacked_bytes` into the size field of the head of `stream`.
void set_lzma_unpacked_size(std::string& stream, std::uint64_t unpacked_bytes);

}  // namespace qor
