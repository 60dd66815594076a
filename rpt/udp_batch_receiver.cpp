/*
 * Reads a UDP socket with recvmmsg into one buffer split into max_messages slices of message_size
 * bytes, each with its own source address and control space. The constructor asks for UDP_GRO
 * once. receive rebuilds every header before each call, because the kernel writes the name and
 * control lengths back into them. A message that carries a UDP_GRO segment size is cut back into
 * datagrams of that size.
 */
#include "rpt/udp_batch_receiver.h"

#include <arpa/inet.h>
#include <netinet/udp.h>

#include <cerrno>
#include <cstring>

namespace mirn {
namespace {

udp_address address_of(const sockaddr_in& a) {
    // Both fields come off the wire in network byte order; udp_address holds host order.
    return {ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
}

// The segment size of a merged message; 0 when it holds one datagram.
std::size_t segment_size(msghdr& h) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&h); c != nullptr; c = CMSG_NXTHDR(&h, c)) {
        if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO) {
            int size = 0;
            std::memcpy(&size, CMSG_DATA(c), sizeof size);
            // A zero or negative reported size is treated as one whole datagram.
            return size > 0 ? static_cast<std::size_t>(size) : 0;
        }
    }
    return 0;
}

}  // namespace

udp_batch_receiver::udp_batch_receiver(int fd, bool merge)
    : fd_(fd),
      buffer_(max_messages * message_size),
      slots_(max_messages),
      pieces_(max_messages),
      messages_(max_messages) {
    const int on = 1;
    // A kernel that refuses UDP_GRO leaves merging off without an error, and every message is then
    // one datagram.
    merging_ = merge && ::setsockopt(fd_, SOL_UDP, UDP_GRO, &on, sizeof on) == 0;
}

std::size_t udp_batch_receiver::receive(const datagram_handler& each) {
    for (std::size_t m = 0; m < max_messages; ++m) {
        pieces_[m] = {buffer_.data() + m * message_size, message_size};
        msghdr& h = messages_[m].msg_hdr;
        h = {};
        h.msg_name = &slots_[m].from;
        h.msg_namelen = sizeof slots_[m].from;
        h.msg_iov = &pieces_[m];
        h.msg_iovlen = 1;
        h.msg_control = slots_[m].control;
        h.msg_controllen = sizeof slots_[m].control;
    }
    int got = -1;
    do {
        ++calls_;
        // The call is retried when a signal interrupts it. With MSG_DONTWAIT, an empty socket
        // fails with EAGAIN and yields 0.
        got = ::recvmmsg(fd_, messages_.data(), static_cast<unsigned>(max_messages), MSG_DONTWAIT,
                         nullptr);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return 0;
    for (int m = 0; m < got; ++m) {
        mmsghdr& message = messages_[static_cast<std::size_t>(m)];
        const std::string_view bytes(static_cast<const char*>(message.msg_hdr.msg_iov->iov_base),
                                     message.msg_len);
        // A datagram cut short by the buffer cannot be read whole: dropped.
        if ((message.msg_hdr.msg_flags & MSG_TRUNC) != 0) continue;
        const udp_address from = address_of(slots_[static_cast<std::size_t>(m)].from);
        const std::size_t segment = segment_size(message.msg_hdr);
        // A segment size at least the message length means the message holds one datagram.
        if (segment == 0 || segment >= bytes.size()) {
            each(bytes, from);
            continue;
        }
        // The last piece may be shorter: 3000 bytes with segment 1400 give 1400, 1400 and 200.
        for (std::size_t at = 0; at < bytes.size(); at += segment) {
            each(bytes.substr(at, segment), from);
        }
    }
    return static_cast<std::size_t>(got);
}

}  // namespace mirn
