/*
 * Parses and patches the 13-byte LZMA head. read_lzma_header checks the properties byte and the
 * announced size before any decoding memory is reserved. set_lzma_unpacked_size overwrites the
 * size field that the encoder leaves as unknown.
 */
#include "plugins/package/lzma_header.h"

#include "plugins/package/package_error.h"

namespace qor {
namespace {

// Layout of the head: the properties byte at 0, four dictionary bytes from 1, and eight size bytes
// from 5.
constexpr std::size_t dictionary_offset = 1;
constexpr std::size_t size_offset = 5;

// Reads from the last byte back, so the first byte lands lowest: the bytes 01 02 give 0x0201.
std::uint64_t little_endian(std::string_view bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

}  // namespace

lzma_header read_lzma_header(std::string_view payload) {
    if (payload.size() < lzma_header_bytes) {
        throw package_error("the payload has " + std::to_string(payload.size()) +
                            " bytes, fewer than the " + std::to_string(lzma_header_bytes) +
                            " of an LZMA head");
    }
    lzma_header header;
    header.properties = static_cast<unsigned char>(payload[0]);
    if (header.properties >= lzma_properties_limit) {
        throw package_error("the LZMA properties byte " + std::to_string(header.properties) +
                            " is out of range (below " + std::to_string(lzma_properties_limit) +
                            ")");
    }
    header.dictionary_bytes =
        static_cast<std::uint32_t>(little_endian(payload.substr(dictionary_offset, 4)));
    const std::uint64_t size = little_endian(payload.substr(size_offset, 8));
    // The all-ones "unknown" size is caught here too, so a stream must announce its real size.
    if (size >> 32 != 0) {
        throw package_error("the LZMA uncompressed size has its high 32 bits set");
    }
    if (size > max_unpacked_bytes) {
        throw package_error("the LZMA uncompressed size " + std::to_string(size) +
                            " is above the limit of " + std::to_string(max_unpacked_bytes) +
                            " bytes");
    }
    // The cast cannot cut anything, because both checks above leave only values within 32 bits.
    header.unpacked_bytes = static_cast<std::uint32_t>(size);
    return header;
}

// Writes the eight size bytes low byte first: 300 (0x12C) becomes 2C 01 followed by six zero
// bytes.
void set_lzma_unpacked_size(std::string& stream, std::uint64_t unpacked_bytes) {
    if (stream.size() < lzma_header_bytes) throw package_error("no LZMA head to write the size to");
    for (std::size_t i = 0; i < 8; ++i) {
        stream[size_offset + i] = static_cast<char>(unpacked_bytes >> (8 * i) & 0xFF);
    }
}

}  // namespace qor
