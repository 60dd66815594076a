#include "rpt/retained_packets.h"

#include <utility>

namespace rpt {

std::uint64_t retained_packets::retain(int channel, std::string bytes) {
    bytes_ += bytes.size();
    packets_.push_back({++last_sequence_, channel, std::move(bytes)});
    return last_sequence_;
}

void retained_packets::drop_acknowledged(std::uint64_t received) {
    while (!packets_.empty() && packets_.front().sequence <= received) {
        bytes_ -= packets_.front().bytes.size();
        packets_.pop_front();
    }
}

void retained_packets::clear() {
    packets_.clear();
    bytes_ = 0;
}

}  // namespace rpt
