/*
 * Writes and reads the six-byte frame header of the multiplexed connection, rejecting a payload
 * length above max_payload both when framing and when parsing.
 */
#include "rpt/mux_frame.h"

#include "core/format.h"
#include "core/location_error.h"

namespace mirn::mux_frame {
namespace {

[[noreturn]] void throw_too_long(const char* function, std::size_t size) {
    MIRN_THROW_LOCATION_BECAUSE(function, (format("frame payload of %1% bytes, above the limit "
                                                  "of %2%") % size % max_payload).str());
}

// Folds the bytes big-endian; 00 00 01 00 gives 256.
std::uint32_t read_be(std::string_view bytes) {
    std::uint32_t value = 0;
    for (const char byte : bytes) value = (value << 8) | static_cast<std::uint8_t>(byte);
    return value;
}

}  // namespace

void append(std::string& out, std::uint16_t sub_channel, std::string_view payload,
            const char* function) {
    // The limit is checked before the cast, so the length always fits 32 bits.
    if (payload.size() > max_payload) throw_too_long(function, payload.size());
    const auto length = static_cast<std::uint32_t>(payload.size());
    const char header[header_size] = {
        static_cast<char>(sub_channel >> 8), static_cast<char>(sub_channel & 0xFF),
        static_cast<char>(length >> 24),     static_cast<char>((length >> 16) & 0xFF),
        static_cast<char>((length >> 8) & 0xFF), static_cast<char>(length & 0xFF)};
    out.reserve(out.size() + header_size + payload.size());
    // header is a fixed array with no terminator, so its size is passed.
    out.append(header, header_size);
    out.append(payload);
}

std::uint32_t payload_length(std::string_view header, const char* function) {
    // Bytes 2 to 5 hold the length, after the two sub-channel bytes; header must hold all six.
    const std::uint32_t length = read_be(header.substr(2, 4));
    if (length > max_payload) throw_too_long(function, length);
    return length;
}

}  // namespace mirn::mux_frame
