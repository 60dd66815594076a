#pragma once
// Frames carry packets over byte streams: a 4-byte payload length, most
// significant byte first, then the payload.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/packet_errors.h"

namespace mirn {

constexpr std::size_t frame_header_size = 4;

// The header of a frame whose payload is `payload_size` bytes long; throws
// packetize_too_big_e when that does not fit in 32 bits. Lets a sender write
// header and payload without copying the payload.
std::array<char, frame_header_size> frame_header(std::size_t payload_size);

// The frame of `payload`: header, then payload.
std::string packetize(std::string_view payload);

// Takes the first complete frame off the front of `buffer` and returns its
// payload; returns nothing and leaves `buffer` unchanged while the frame is
// incomplete.
std::optional<std::string> try_depacketize(std::string& buffer);

// As try_depacketize, but an incomplete frame throws packetize_incomplete_e.
// A reader of a stream calls it in a loop and waits for more bytes on that
// error.
std::string depacketize(std::string& buffer);

}  // namespace mirn
