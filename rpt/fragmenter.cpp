#include "rpt/fragmenter.h"

#include <algorithm>

#include "core/packet.h"
#include "rpt/safe_channel_limits.h"

namespace rpt {

piece_cut cut_piece(std::size_t packet_size, std::size_t offset) {
    if (offset == 0 && packet_size <= fragment_size) return {packet_size, fragment_flag::whole};
    const std::size_t length = std::min(fragment_size, packet_size - offset);
    return {length, offset + length == packet_size ? fragment_flag::last : fragment_flag::more};
}

void append_trailer(std::string& piece, fragment_flag flag) {
    mirn::packet flag_bytes;
    mirn::push(flag_bytes, static_cast<std::int32_t>(flag));
    mirn::push(piece, std::string_view(flag_bytes));
}

fragment_flag take_trailer(std::string& piece) {
    std::int32_t value = -1;
    mirn::packet_reader reader(piece);
    try {
        const std::string trailer = reader.pop<std::string>();
        mirn::packet_reader flag_reader(trailer);
        value = flag_reader.pop<std::int32_t>();
        if (flag_reader.unread() != 0) value = -1;
    } catch (const mirn::exception&) {
        value = -1;
    }
    if (value < 0 || value > static_cast<std::int32_t>(fragment_flag::last)) {
        MIRN_THROW_NAMED(fragment_trailer_e, "rpt::take_trailer");
    }
    reader.commit(piece);
    return static_cast<fragment_flag>(value);
}

}  // namespace rpt
