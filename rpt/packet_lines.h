#pragma once
// The framing of rptPacket as a pure codec: each packet travels as its length
// in decimal digits, a line feed and the payload ("5\nhello"); a line "OK" is
// a keep-alive and carries nothing. Used by rptPacket and by the relay.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace mirn::packet_lines {

constexpr std::size_t max_packet_size = 20'000'000;
// Leading blanks and digits of a length line, without its line feed.
constexpr std::size_t max_length_line = 32;

// The frame of `payload`: its length line and the payload.
std::string frame(std::string_view payload);

// Takes the whole packets at the front of `input`, in order, calling
// `deliver` with each payload (a view into `input`), and returns how many
// bytes they and the keep-alive lines used. A length line longer than
// max_length_line, a length that is not a decimal number (a negative one
// included) or above max_packet_size throws code 20005 from `function`.
std::size_t take_packets(std::string_view input, const char* function,
                         const std::function<void(std::string_view)>& deliver);

}  // namespace mirn::packet_lines
