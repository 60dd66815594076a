#pragma once
// Writes many datagrams in few system calls: one sendmmsg per batch, and
// where the kernel segments UDP itself (UDP_SEGMENT), a run of datagrams of
// one size to one address goes as a single message that the kernel cuts
// into those datagrams again. Every datagram keeps its own size on the wire.
// A socket or device that refuses segmentation turns it off for good and the
// same datagrams go one message each. Not synchronised: one owner.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rpt/rudp_datagram.h"

namespace mirn {

struct outgoing_datagram {
    udp_address to;
    std::string_view bytes;
    // May leave merged with the datagrams around it into one segmented run.
    bool merge = false;
};

class udp_batch_sender {
public:
    // Datagrams in one segmented message at most, and its bytes at most
    // (below the largest UDP payload of IPv4).
    static constexpr std::size_t max_segments = 64;
    static constexpr std::size_t max_segmented_bytes = 65000;
    // Messages per sendmmsg.
    static constexpr std::size_t max_messages = 64;

    explicit udp_batch_sender(bool segmentation = true) : segmentation_(segmentation) {}

    // Writes `datagrams` to socket `fd` in order while it takes them and
    // returns how many left. A datagram the system refuses for a reason other
    // than a full buffer (an unreachable address, say) counts as sent: it is
    // lost as the network loses datagrams, and last_error() tells why.
    std::size_t send(int fd, const std::vector<outgoing_datagram>& datagrams);

    bool segmentation() const { return segmentation_; }
    // The system calls made so far (for tests and the benchmark).
    std::uint64_t calls() const { return calls_; }
    // The last refusal: "sending to ADDRESS failed: REASON"; empty if none.
    const std::string& last_error() const { return last_error_; }

private:
    // How many datagrams from `first` one message carries.
    std::size_t run_length(const std::vector<outgoing_datagram>& datagrams,
                           std::size_t first) const;

    bool segmentation_;
    std::uint64_t calls_ = 0;
    std::string last_error_;
};

}  // namespace mirn
