#pragma once
// Reads the datagrams waiting on a UDP socket in few system calls: one
// recvmmsg for many messages, and where the kernel can hand over datagrams
// of one sender merged (UDP_GRO), splits each merged message into its
// datagrams again by the segment size the kernel reports. A socket that
// refuses UDP_GRO is read one datagram per message. Not synchronised: one
// owner.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "rpt/rudp_datagram.h"

namespace mirn {

class udp_batch_receiver {
public:
    using datagram_handler = std::function<void(std::string_view bytes, const udp_address& from)>;

    // Messages per recvmmsg.
    static constexpr std::size_t max_messages = 16;
    // Room per message: the largest UDP datagram (a peer of the older
    // engine sends each write as one), and the most the kernel merges.
    static constexpr std::size_t message_size = 65536;

    // Asks the kernel for merged datagrams on `fd` when `merge` is set.
    explicit udp_batch_receiver(int fd, bool merge = true);

    // Reads at most max_messages messages and hands every datagram in them
    // to `each`, in arrival order. Returns the number of messages read; 0
    // when nothing waits (or on an error, which the next read sees again).
    std::size_t receive(const datagram_handler& each);

    bool merging() const { return merging_; }
    std::uint64_t calls() const { return calls_; }

private:
    struct slot {
        sockaddr_in from{};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    };

    const int fd_;
    bool merging_ = false;
    std::uint64_t calls_ = 0;
    std::vector<char> buffer_;
    std::vector<slot> slots_;
    std::vector<iovec> pieces_;
    std::vector<mmsghdr> messages_;
};

}  // namespace mirn
