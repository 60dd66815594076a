/*
 * Cuts packets into flagged pieces and reads the flag back off each piece's end. trailer_bytes
 * builds the three trailers once and serves both append_trailer and the fast path of read_trailer.
 * read_trailer falls back to packet_reader parsing for other encodings, and take_trailer strips
 * the size that read_trailer measured.
 */
#include "rpt/fragmenter.h"

#include <algorithm>
#include <array>

#include "core/packet.h"
#include "rpt/safe_channel_limits.h"

namespace rpt {

piece_cut cut_piece(std::size_t packet_size, std::size_t offset) {
    // With fragment_size F, a packet of 2F+1 bytes cuts into F (more), F (more) and 1 (last); one
    // of F bytes or fewer at offset 0 stays whole.
    if (offset == 0 && packet_size <= fragment_size) return {packet_size, fragment_flag::whole};
    const std::size_t length = std::min(fragment_size, packet_size - offset);
    return {length, offset + length == packet_size ? fragment_flag::last : fragment_flag::more};
}

void append_trailer(std::string& piece, fragment_flag flag) { piece.append(trailer_bytes(flag)); }

std::string_view trailer_bytes(fragment_flag flag) {
    // Built on first use and indexed by flag value; at() throws std::out_of_range for a value
    // outside 0 to 2.
    static const std::array<std::string, 3> trailers = [] {
        std::array<std::string, 3> all;
        for (std::int32_t value = 0; value < 3; ++value) {
            mirn::packet flag_bytes;
            mirn::push(flag_bytes, value);
            mirn::push(all[static_cast<std::size_t>(value)], std::string_view(flag_bytes));
        }
        return all;
    }();
    return trailers.at(static_cast<std::size_t>(flag));
}

trailer_read read_trailer(std::string_view piece) {
    // The trailers this side writes are recognised by their bytes; any other
    // encoding of a flag is read by the packet rules, with the same result.
    for (const fragment_flag flag : {fragment_flag::more, fragment_flag::last, fragment_flag::whole}) {
        const std::string_view trailer = trailer_bytes(flag);
        if (piece.ends_with(trailer)) return {flag, piece.size() - trailer.size()};
    }
    std::int32_t value = -1;
    mirn::packet_reader reader(piece);
    try {
        const std::string trailer = reader.pop<std::string>();
        mirn::packet_reader flag_reader(trailer);
        value = flag_reader.pop<std::int32_t>();
        // Bytes left after the int make the trailer longer than one int, which counts as
        // malformed.
        if (flag_reader.unread() != 0) value = -1;
    } catch (const mirn::exception&) {
        value = -1;
    }
    if (value < 0 || value > static_cast<std::int32_t>(fragment_flag::last)) {
        MIRN_THROW_NAMED(fragment_trailer_e, "rpt::read_trailer");
    }
    return {static_cast<fragment_flag>(value), reader.unread()};
}

fragment_flag take_trailer(std::string& piece) {
    const trailer_read trailer = read_trailer(piece);
    piece.resize(trailer.payload_size);
    return trailer.flag;
}

}  // namespace rpt
