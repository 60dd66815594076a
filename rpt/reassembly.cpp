/*
 * Joins fragments per channel in packets_ and keeps bytes_ equal to the bytes held there. One
 * spare buffer is reused across packets: whole pieces and new channel entries start from
 * take_buffer, and recycle keeps a returned buffer when it is larger than the spare but within
 * rpt::recycled_buffer_bytes.
 */
#include "rpt/reassembly.h"

#include <utility>

#include "rpt/safe_channel_limits.h"

namespace rpt {

reassembly::reassembly(std::size_t max_packet, std::size_t max_total)
    : max_packet_(max_packet), max_total_(max_total) {}

std::optional<std::string> reassembly::add(int channel, std::string_view piece, fragment_flag flag) {
    if (flag == fragment_flag::whole) {
        // Built in a reused buffer; a delivery nested in this one takes another.
        std::string whole = take_buffer();
        whole.assign(piece);
        return whole;
    }

    auto found = packets_.find(channel);
    const std::size_t held = found == packets_.end() ? 0 : found->second.size();
    // Both limits are checked before anything changes; with 900 bytes held and max_packet 1000, a
    // 200-byte fragment throws.
    if (held + piece.size() > max_packet_ || bytes_ + piece.size() > max_total_) {
        MIRN_THROW_NAMED(reassembly_overflow_e, "rpt::reassembly::add");
    }
    if (found == packets_.end()) found = packets_.emplace(channel, take_buffer()).first;
    found->second += piece;
    bytes_ += piece.size();
    if (flag == fragment_flag::more) return std::nullopt;

    std::string whole = std::move(found->second);
    packets_.erase(found);
    // Subtracts the whole packet, its earlier fragments included.
    bytes_ -= whole.size();
    return whole;
}

std::string reassembly::take_buffer() {
    std::string buffer = std::move(spare_);
    // A moved-from string is in an unspecified state; assigning makes spare_ reliably empty.
    spare_ = std::string();
    buffer.clear();
    return buffer;
}

void reassembly::recycle(std::string buffer) {
    if (buffer.capacity() > recycled_buffer_bytes || buffer.capacity() <= spare_.capacity()) return;
    spare_ = std::move(buffer);
}

}  // namespace rpt
