#pragma once
// A run of bytes of a queued packet as one frame carries it. The packet is
// shared by its queue, the frames built from it and the retained piece kept
// for resending, so its bytes are never copied between them.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "rpt/fragmenter.h"

namespace rpt {

struct packet_piece {
    int channel = 0;
    std::shared_ptr<const std::string> packet;
    std::size_t offset = 0;
    std::size_t length = 0;
    std::optional<fragment_flag> trailer;  // set when the fragmenter cut the packet

    // A whole packet, without trailer.
    static packet_piece whole(int channel, std::string bytes) {
        const std::size_t size = bytes.size();
        return {channel, std::make_shared<const std::string>(std::move(bytes)), 0, size, {}};
    }

    std::string_view payload() const { return std::string_view(*packet).substr(offset, length); }
    std::string_view trailer_bytes() const { return trailer ? rpt::trailer_bytes(*trailer) : ""; }
    // Payload and trailer, as the frame carries them.
    std::size_t wire_size() const { return length + trailer_bytes().size(); }
    std::string wire_bytes() const {
        std::string bytes(payload());
        bytes.append(trailer_bytes());
        return bytes;
    }
};

}  // namespace rpt
