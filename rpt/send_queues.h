#pragma once
// The packets waiting to be sent, one FIFO per channel, and the choice of the
// channel served next: prioritised channels first (ascending priority, then
// ascending channel number), the rest round robin. Packets are queued whole;
// whether and where one is cut into fragments is decided as it is sent, so
// the cut always matches what was agreed with the peer of the transport that
// carries it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "rpt/packet_piece.h"

namespace rpt {

class send_queues {
public:
    // The next piece of a channel's head packet, ready to be framed.
    struct piece {
        packet_piece part;            // shares the queued packet's bytes
        std::uint64_t packet_id = 0;  // which queued packet it came from
    };

    void push(int channel, std::string packet);
    // Gives `channel` a priority (lower is served first); replaces an earlier one.
    void set_priority(int priority, int channel);

    // The channel whose piece goes next, or none when nothing is queued.
    // Advances the round robin.
    std::optional<int> select();
    // The next piece of `channel` (which must have a packet queued): one
    // fragment with its trailer when `cut` is set, otherwise the rest of the
    // head packet as it is. Nothing is removed until `commit`.
    piece peek(int channel, bool cut) const;
    // Removes what `sent` covered from its queue; a piece whose packet is no
    // longer at the head of its queue (the queues were cleared meanwhile)
    // changes nothing.
    void commit(const piece& sent);

    void clear();
    bool empty() const { return queues_.empty(); }
    std::size_t queued_bytes() const { return queued_bytes_; }

private:
    struct entry {
        std::uint64_t id = 0;
        std::shared_ptr<const std::string> packet;
        std::size_t offset = 0;  // bytes already sent as fragments
    };

    std::optional<int> select_prioritised() const;
    int select_round_robin();

    std::map<int, std::deque<entry>> queues_;  // only channels with packets
    std::map<int, std::set<int>> priorities_;  // priority -> channels
    std::map<int, int> priority_of_;           // channel -> priority
    std::int64_t round_robin_next_ = 0;        // the lowest channel number to serve next
    std::uint64_t next_id_ = 1;
    std::size_t queued_bytes_ = 0;
};

}  // namespace rpt
