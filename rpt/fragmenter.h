#pragma once
// The fragment trailer: each piece of a packet on a data channel ends with a
// string whose content is one int flag.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/exception.h"

namespace rpt {

MIRN_DECLARE_EXCEPTION(fragment_trailer_e, "bad fragment trailer");

enum class fragment_flag : std::int32_t {
    whole = 0,  // the packet was fragment_size bytes or shorter
    more = 1,   // a fragment with more to follow
    last = 2,   // the last fragment of a packet
};

// Where the next piece of a packet of `packet_size` bytes starts at `offset`:
// its length and its flag.
struct piece_cut {
    std::size_t length = 0;
    fragment_flag flag = fragment_flag::whole;
};
piece_cut cut_piece(std::size_t packet_size, std::size_t offset);

// Appends the trailer carrying `flag` ("00 01 01" for whole).
void append_trailer(std::string& piece, fragment_flag flag);
// The bytes of the trailer carrying `flag`.
std::string_view trailer_bytes(fragment_flag flag);

// The flag of the trailer at the end of `piece` and the size of the bytes
// before it. Throws fragment_trailer_e when the trailer is missing,
// malformed, longer than one int or carries an unknown flag.
struct trailer_read {
    fragment_flag flag = fragment_flag::whole;
    std::size_t payload_size = 0;
};
trailer_read read_trailer(std::string_view piece);

// Removes the trailer from the end of `piece` and returns its flag. Throws
// as read_trailer does, leaving `piece` unchanged.
fragment_flag take_trailer(std::string& piece);

}  // namespace rpt
