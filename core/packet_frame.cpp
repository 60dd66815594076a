/*
 * Builds and splits length-prefixed frames. frame_header encodes a payload length in four bytes,
 * most significant first, and packetize puts it in front of a copy of the payload. try_depacketize
 * decodes the same header from the front of a stream buffer and removes one frame only once it is
 * whole. depacketize turns the incomplete case into packetize_incomplete_e.
 */
#include "core/packet_frame.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace mirn {

std::array<char, frame_header_size> frame_header(std::size_t payload_size) {
    if (payload_size > std::numeric_limits<std::uint32_t>::max()) {
        MIRN_THROW_NAMED(packetize_too_big_e, "mirn::packetize");
    }
    // For example, a 300-byte payload gives the header 00 00 01 2C.
    const auto length = static_cast<std::uint32_t>(payload_size);
    return {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
            static_cast<char>(length >> 8), static_cast<char>(length)};
}

std::string packetize(std::string_view payload) {
    const auto header = frame_header(payload.size());
    std::string frame;
    frame.reserve(header.size() + payload.size());
    frame.append(header.data(), header.size());
    frame.append(payload);
    return frame;
}

std::optional<std::string> try_depacketize(std::string& buffer) {
    if (buffer.size() < frame_header_size) return std::nullopt;
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < frame_header_size; ++i) {
        length = (length << 8) | static_cast<std::uint8_t>(buffer[i]);
    }
    // Compared without adding, so a length near 2^32 cannot wrap on any host.
    if (buffer.size() - frame_header_size < length) return std::nullopt;
    // A zero length gives an empty payload and removes just the four header bytes; bytes after the
    // frame stay in the buffer for the next call.
    std::string payload = buffer.substr(frame_header_size, length);
    buffer.erase(0, frame_header_size + std::size_t{length});
    return payload;
}

std::string depacketize(std::string& buffer) {
    std::optional<std::string> payload = try_depacketize(buffer);
    if (!payload) MIRN_THROW_NAMED(packetize_incomplete_e, "mirn::depacketize");
    return std::move(*payload);
}

}  // namespace mirn
