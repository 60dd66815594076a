/*
 * Keeps one FIFO of whole packets per channel and picks the channel that sends next. push stores
 * each packet behind a shared pointer with a fresh id; select tries prioritised channels, then
 * round robin; peek describes the next piece without changing anything; commit advances the head's
 * offset and drops the packet once every byte has gone. queued_bytes_ counts bytes not yet
 * committed, so a packet cut into fragments leaves the total one piece at a time.
 */
#include "rpt/send_queues.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "rpt/fragmenter.h"

namespace rpt {

void send_queues::push(int channel, std::string packet) {
    queued_bytes_ += packet.size();
    queues_[channel].push_back(
        {next_id_++, std::make_shared<const std::string>(std::move(packet)), 0});
}

// The channel leaves its old priority set first, so each channel sits in one set only; an emptied
// set is erased so select_prioritised never walks it.
void send_queues::set_priority(int priority, int channel) {
    auto previous = priority_of_.find(channel);
    if (previous != priority_of_.end()) {
        auto set = priorities_.find(previous->second);
        set->second.erase(channel);
        if (set->second.empty()) priorities_.erase(set);
    }
    priority_of_[channel] = priority;
    priorities_[priority].insert(channel);
}

std::optional<int> send_queues::select() {
    if (queues_.empty()) return std::nullopt;
    if (auto prioritised = select_prioritised()) return prioritised;
    return select_round_robin();
}

// priorities_ and each set are ordered, so the first channel found with a queue has the lowest
// priority and, among equals, the lowest number.
std::optional<int> send_queues::select_prioritised() const {
    for (const auto& [priority, channels] : priorities_) {
        for (int channel : channels) {
            if (queues_.count(channel)) return channel;
        }
    }
    return std::nullopt;
}

// With queues on channels 2, 5 and 9 and round_robin_next_ at 6, lower_bound finds 9 and the next
// start becomes 10; from 10 nothing is found and the search wraps to 2. The 64-bit counter holds
// INT_MAX + 1 after channel INT_MAX is served.
int send_queues::select_round_robin() {
    auto next = round_robin_next_ > std::numeric_limits<int>::max()
                    ? queues_.end()
                    : queues_.lower_bound(static_cast<int>(round_robin_next_));
    if (next == queues_.end()) next = queues_.begin();
    round_robin_next_ = static_cast<std::int64_t>(next->first) + 1;
    return next->first;
}

send_queues::piece send_queues::peek(int channel, bool cut) const {
    auto queue = queues_.find(channel);
    if (queue == queues_.end()) throw std::logic_error("send_queues::peek: channel has nothing queued");
    const entry& head = queue->second.front();
    piece next;
    next.part.channel = channel;
    next.part.packet = head.packet;
    next.part.offset = head.offset;
    next.packet_id = head.id;
    if (!cut) {
        next.part.length = head.packet->size() - head.offset;
        return next;
    }
    const piece_cut where = cut_piece(head.packet->size(), head.offset);
    next.part.length = where.length;
    next.part.trailer = where.flag;
    return next;
}

void send_queues::commit(const piece& sent) {
    auto queue = queues_.find(sent.part.channel);
    // The id check makes a stale piece harmless when clear and later pushes have put another
    // packet at the head.
    if (queue == queues_.end() || queue->second.front().id != sent.packet_id) return;
    entry& head = queue->second.front();
    head.offset += sent.part.length;
    queued_bytes_ -= sent.part.length;
    // A fragment that leaves bytes unsent keeps the packet at the head with the larger offset.
    if (head.offset < head.packet->size()) return;
    queue->second.pop_front();
    if (queue->second.empty()) queues_.erase(queue);
}

void send_queues::clear() {
    queues_.clear();
    queued_bytes_ = 0;
}

}  // namespace rpt
