/*
 * Numbers each piece with a pre-incremented counter, so sequences start at 1 and only increase,
 * and keeps bytes_ equal to the summed wire sizes of the pieces held.
 */
#include "rpt/retained_packets.h"

#include <utility>

namespace rpt {

std::uint64_t retained_packets::retain(packet_piece piece) {
    bytes_ += piece.wire_size();
    packets_.push_back({++last_sequence_, std::move(piece)});
    return last_sequence_;
}

void retained_packets::drop_acknowledged(std::uint64_t received) {
    while (!packets_.empty() && packets_.front().sequence <= received) {
        bytes_ -= packets_.front().piece.wire_size();
        packets_.pop_front();
    }
}

void retained_packets::clear() {
    packets_.clear();
    bytes_ = 0;
}

}  // namespace rpt
