/*
 * Packs outgoing datagrams into sendmmsg batches of up to max_messages messages. run_length picks
 * how many consecutive datagrams share one message, which carries them as separate iovec pieces
 * plus a UDP_SEGMENT control naming the first one's size. send loops batch by batch, moving done
 * forward by what the kernel took, and stops early only on a full buffer. A refusal of
 * segmentation clears the flag and rebuilds the same batch one datagram per message.
 */
#include "rpt/udp_batch_sender.h"

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "rpt/socket.h"

namespace mirn {
namespace {

// A message of the batch: its address, its pieces and the segment size.
struct message_slot {
    sockaddr_in address{};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint16_t))]{};
};

bool buffer_full(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS; }

// Errors with which a socket or device refuses segmentation offload.
bool segmentation_refused(int error) {
    return error == EIO || error == EINVAL || error == EOPNOTSUPP || error == ENOPROTOOPT;
}

}  // namespace

std::size_t udp_batch_sender::run_length(const std::vector<outgoing_datagram>& datagrams,
                                         std::size_t first) const {
    const outgoing_datagram& head = datagrams[first];
    // With segmentation off, or a head that may not merge, each message carries exactly one
    // datagram.
    if (!segmentation_ || !head.merge) return 1;
    const std::size_t size = head.bytes.size();
    std::size_t count = 1;
    std::size_t bytes = size;
    // Every datagram of a run but the last has the first one's size; the
    // last may be shorter.
    while (first + count < datagrams.size() && count < max_segments) {
        const outgoing_datagram& next = datagrams[first + count];
        // An empty head has size 0, so every next datagram breaks the run and the head goes alone.
        if (!next.merge || !(next.to == head.to) || next.bytes.empty() || next.bytes.size() > size ||
            bytes + next.bytes.size() > max_segmented_bytes) {
            break;
        }
        bytes += next.bytes.size();
        ++count;
        // Sizes 1200, 1200, 1200, 800, 1200 give a run of 4 (4400 bytes), ended by the shorter
        // 800.
        if (next.bytes.size() < size) break;
    }
    return count;
}

std::size_t udp_batch_sender::send(int fd, const std::vector<outgoing_datagram>& datagrams) {
    std::size_t done = 0;
    std::vector<iovec> pieces;
    std::vector<message_slot> slots;
    std::vector<mmsghdr> messages;
    std::vector<std::size_t> counts;
    while (done < datagrams.size()) {
        pieces.clear();
        slots.clear();
        messages.clear();
        counts.clear();
        // Pieces first: the messages point into the vector once it is full.
        std::size_t next = done;
        while (next < datagrams.size() && counts.size() < max_messages) {
            const std::size_t count = run_length(datagrams, next);
            counts.push_back(count);
            next += count;
        }
        pieces.reserve(next - done);
        for (std::size_t i = done; i < next; ++i) {
            pieces.push_back({const_cast<char*>(datagrams[i].bytes.data()), datagrams[i].bytes.size()});
        }
        slots.resize(counts.size());
        messages.resize(counts.size());
        std::size_t piece = 0;
        for (std::size_t m = 0; m < counts.size(); ++m) {
            // Pieces follow the datagrams in order, so done plus the pieces used so far is message
            // m's first datagram.
            const outgoing_datagram& head = datagrams[done + piece];
            slots[m].address = ipv4_address(head.to.address, head.to.port);
            msghdr& h = messages[m].msg_hdr;
            h = {};
            h.msg_name = &slots[m].address;
            h.msg_namelen = sizeof slots[m].address;
            h.msg_iov = &pieces[piece];
            // The kernel joins a message's pieces into one payload and, with UDP_SEGMENT, cuts it
            // again at the segment size.
            h.msg_iovlen = counts[m];
            if (counts[m] > 1) {
                h.msg_control = slots[m].control;
                h.msg_controllen = sizeof slots[m].control;
                cmsghdr* c = CMSG_FIRSTHDR(&h);
                c->cmsg_level = SOL_UDP;
                c->cmsg_type = UDP_SEGMENT;
                c->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
                // Fits 16 bits: a run longer than one keeps its total within max_segmented_bytes,
                // so its head is below 65000.
                const auto segment = static_cast<std::uint16_t>(head.bytes.size());
                std::memcpy(CMSG_DATA(c), &segment, sizeof segment);
            }
            piece += counts[m];
        }
        ++calls_;
        // sendmmsg returns how many messages it took, which may be fewer than were offered.
        const int sent = ::sendmmsg(fd, messages.data(), static_cast<unsigned>(messages.size()), 0);
        if (sent < 0) {
            const int error = errno;
            // done is unchanged, so the same batch is rebuilt and offered again.
            if (error == EINTR) continue;
            // The caller keeps the datagrams from done on for a later call.
            if (buffer_full(error)) return done;
            // Only a segmented first message can be the refused one; once the flag is cleared
            // run_length returns 1, so this cannot repeat.
            if (counts.front() > 1 && segmentation_refused(error)) {
                // Sent again below, one message per datagram.
                segmentation_ = false;
                continue;
            }
            const outgoing_datagram& lost = datagrams[done];
            last_error_ = "sending to " + udp_address_text(lost.to) + " failed: " + std::strerror(error);
            // Every datagram of the refused message counts as sent and is skipped.
            done += counts.front();
            continue;
        }
        // Counts 3, 1, 2 with 2 messages sent advance done by 4; the third message is built again
        // on the next pass.
        for (int m = 0; m < sent; ++m) done += counts[static_cast<std::size_t>(m)];
    }
    return done;
}

}  // namespace mirn
