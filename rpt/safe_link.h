#pragma once
// The reliability protocol of the safe channel across a sequence of
// transports: counting received data packets, retaining sent ones until the
// peer acknowledges them, the `init` exchange that starts every transport and
// resends what the peer has not received, fragments and their reassembly, and
// the queues of packets waiting to be sent.
//
// It owns no thread and no transport: the caller holds the library lock for
// every call and passes the channel of the current transport.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/exception.h"
#include "rpt/reassembly.h"
#include "rpt/retained_packets.h"
#include "rpt/send_queues.h"

class rptChannel;
class rptSafeChannelSink;

namespace rpt {

MIRN_DECLARE_EXCEPTION(safe_channel_protocol_e, "the peer broke the safe channel protocol");
MIRN_DECLARE_EXCEPTION(reserved_channel_e,
                       "the control channel carries only the safe channel's own messages");
MIRN_DECLARE_EXCEPTION(packet_too_big_e, "packet exceeds the largest packet the safe channel sends");

class safe_link {
public:
    // What the send step did.
    enum class step {
        idle,     // nothing to send now
        more,     // sent one piece; more is waiting
        blocked,  // waiting for the transport to report `ready`
    };

    explicit safe_link(int control_channel);

    // The side's role, the channel of the initial message and that message.
    // Clears the peer's flags (awaiting, old peer, fragmenter).
    void configure(bool is_client, int init_channel, std::string initial_message);

    // Queues a packet. Throws reserved_channel_e for the control channel (a
    // packet there would not be counted by the peer, which would put the
    // acknowledgements out of step) and packet_too_big_e above max_packet_size.
    void queue(int channel, std::string packet);
    // Throws as queue does. Reads only the control channel, which never
    // changes: callable without the library lock.
    void check_packet(int channel, std::size_t size) const;
    // Queues bytes to be sent unframed (raw RFB peers).
    void queue_raw(std::string bytes);
    void set_priority(int priority, int channel) { queues_.set_priority(priority, channel); }

    // A new transport starts: the peer's first packet is awaited; the client
    // sends its `init`.
    void attached(rptChannel& channel);
    // One framed packet from the peer. Returns true when the send thread must
    // be woken (the first packet on a transport, an rcount that reopens the
    // acknowledge window). A malformed control message or fragment, an oversized
    // reassembly and a second `init` on one transport throw before anything
    // changes; the caller closes the transport. An `rcount` that cannot be
    // sent is logged: what has arrived is still read.
    bool frame_received(rptChannel& channel, int number, std::string_view bytes,
                        rptSafeChannelSink* sink);
    // Raw bytes: the peer speaks RFB. Returns true when the send thread must be woken.
    bool raw_received(const std::string& bytes, rptSafeChannelSink* sink);
    // The transport has sent everything it was given.
    void transport_ready() { unflushed_ = 0; }

    // Sends the initial message and raw output or the next pieces of queued
    // packets (up to send_batch_bytes of frames, in one lower send) on
    // `channel`, retaining what it sends.
    step send_next(rptChannel& channel);

    // Nothing is left to send and the transport has flushed what it was given.
    bool drained() const;

    std::uint64_t received_count() const { return received_count_; }
    std::uint64_t sent_count() const { return retained_.last_sequence(); }
    std::size_t retained_bytes() const { return retained_.bytes(); }
    std::size_t retained_count() const { return retained_.packets().size(); }
    std::size_t queued_bytes() const { return queues_.queued_bytes(); }
    std::size_t reassembly_bytes() const { return reassembly_.bytes(); }
    bool awaiting_peer() const { return awaiting_peer_; }
    bool old_peer() const { return old_peer_; }
    bool use_fragmenter() const { return use_fragmenter_; }

private:
    void control_received(rptChannel& channel, std::string_view bytes);
    void init_received(rptChannel& channel, std::uint64_t peer_received, bool fragmenter);
    // Counts a data packet or fragment and delivers the packet it completes,
    // if any, in a reused buffer.
    void piece_received(int number, std::string_view piece, fragment_flag flag,
                        rptSafeChannelSink* sink);
    void deliver(int number, const std::string& packet, rptSafeChannelSink* sink);
    // Every acknowledge_interval data packets, the rcount.
    void acknowledge(rptChannel& channel);
    // Sends one frame, counting its bytes against the flow window.
    void send_frame(rptChannel& channel, int number, const std::string& bytes);
    // Sends and empties `frames`, counting them against the flow window.
    void send_frames(rptChannel& channel, std::string& frames);
    // Appends the frame of `piece` to the batch and retains the piece.
    void batch_piece(packet_piece piece);
    bool has_output() const;
    // Too much sent is not yet acknowledged (acknowledge_window).
    bool awaiting_acknowledgement() const;

    const int control_channel_;
    int init_channel_ = -1;
    bool is_client_ = false;
    std::string initial_message_;  // sent once on the init channel, then cleared
    std::string raw_output_;

    std::uint64_t received_count_ = 0;
    retained_packets retained_;
    reassembly reassembly_;
    send_queues queues_;

    bool awaiting_peer_ = false;   // no packet from the peer yet on this transport
    bool peer_init_seen_ = false;  // the peer's init arrived on this transport
    bool old_peer_ = false;        // the peer does not use init/rcount
    bool use_fragmenter_ = false;
    bool first_packet_logged_ = false;
    std::size_t unflushed_ = 0;    // bytes handed to the transport since its last ready
    std::string batch_;            // frames of one lower send, reused
};

}  // namespace rpt
