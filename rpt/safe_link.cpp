/*
 * Keeps the protocol state of the safe channel: queued packets, which are cut into pieces once
 * both sides agree on the fragmenter, and every sent piece, retained until the peer's rcount
 * acknowledges it and resent after the peer's init on a new transport. Incoming frames are
 * reassembled into packets, counted and delivered to the sink, and an rcount goes back every
 * acknowledge_interval pieces. attached begins each transport; until the peer's first frame
 * arrives, nothing but the client's init is sent. send_next is the send thread's step, and it
 * holds output back while the flow window or the acknowledge window is full.
 */
#include "rpt/safe_link.h"

#include <exception>
#include <string>
#include <utility>

#include "core/format.h"
#include "core/log.h"
#include "rpt/channel.h"
#include "rpt/fragmenter.h"
#include "rpt/safe_channel_limits.h"
#include "rpt/safe_channel_log.h"
#include "rpt/safe_channel_messages.h"
#include "rpt/safe_channel_sink.h"

namespace rpt {

safe_link::safe_link(int control_channel)
    : control_channel_(control_channel), reassembly_(max_packet_size, max_reassembly_bytes) {}

// Resets only the role and the per-peer flags; the received count, the retained pieces and the
// queues keep their contents.
void safe_link::configure(bool is_client, int init_channel, std::string initial_message) {
    is_client_ = is_client;
    init_channel_ = init_channel;
    initial_message_ = std::move(initial_message);
    awaiting_peer_ = false;
    old_peer_ = false;
    use_fragmenter_ = false;
}

void safe_link::queue(int channel, std::string packet) {
    // The check comes first, so a refused packet throws and leaves the queues unchanged.
    check_packet(channel, packet.size());
    queues_.push(channel, std::move(packet));
}

void safe_link::check_packet(int channel, std::size_t size) const {
    if (channel == control_channel_) MIRN_THROW_NAMED(reserved_channel_e, "rptSafeChannel::send");
    if (size > max_packet_size) MIRN_THROW_NAMED(packet_too_big_e, "rptSafeChannel::send");
}

// Raw bytes collect in one string, and send_next writes all of it at once.
void safe_link::queue_raw(std::string bytes) { raw_output_ += bytes; }

void safe_link::attached(rptChannel& channel) {
    // Each new transport starts out waiting for the peer's first frame, with no init seen and
    // nothing unflushed. Only the client speaks first; the desk answers in init_received.
    awaiting_peer_ = true;
    peer_init_seen_ = false;
    unflushed_ = 0;
    if (!is_client_) return;
    mirn::log(send_thread_log,
              (mirn::format("sending init & rcount %1% to desk") % received_count_).str());
    // The init tells the desk how many pieces this side has received, so the desk resends only the
    // later ones; it also asks for fragments.
    send_frame(channel, control_channel_, make_init(received_count_, true));
}

bool safe_link::frame_received(rptChannel& channel, int number, std::string_view bytes,
                               rptSafeChannelSink* sink) {
    bool wake = false;
    // The peer's first frame on a transport decides its kind: a peer that opens on a data channel
    // instead of the control channel is an old peer, and from then on nothing is retained for it.
    if (awaiting_peer_) {
        old_peer_ = number != control_channel_;
        wake = true;
        mirn::log(receive_log, (mirn::format("connection initialized: old=%1%") % old_peer_).str());
        if (old_peer_) retained_.clear();
        awaiting_peer_ = false;
    }
    if (number == control_channel_) {
        // Returns true to wake the send thread when the peer has just been identified, or when
        // this message brought the retained pieces back under the acknowledge window.
        const bool was_awaiting = awaiting_acknowledgement();
        control_received(channel, bytes);
        return wake || (was_awaiting && !awaiting_acknowledgement());
    }

    // With the fragmenter agreed, every data channel except the init channel carries a trailer
    // that gives the payload size and the fragment flag; the init channel always carries whole
    // packets.
    if (use_fragmenter_ && number != init_channel_) {
        const trailer_read trailer = read_trailer(bytes);
        piece_received(number, bytes.substr(0, trailer.payload_size), trailer.flag, sink);
    } else {
        piece_received(number, bytes, fragment_flag::whole, sink);
    }
    // Called for every data frame, so pieces of unfinished packets also count towards the next
    // rcount.
    acknowledge(channel);
    return wake;
}

void safe_link::piece_received(int number, std::string_view piece, fragment_flag flag,
                               rptSafeChannelSink* sink) {
    // received_count_ counts pieces, not packets, because each piece is retained on its own by the
    // sender. For example, a 3000-byte packet cut at 1024 bytes arrives as 3 pieces and raises the
    // count by 3; only the last piece yields a packet.
    std::optional<std::string> packet = reassembly_.add(number, piece, flag);
    ++received_count_;
    if (!packet) return;
    deliver(number, *packet, sink);
    // The delivered buffer goes back to the reassembly so that it can be reused for the next
    // packet.
    reassembly_.recycle(std::move(*packet));
}

void safe_link::acknowledge(rptChannel& channel) {
    // With an interval of 50, an rcount goes out at counts 50, 100, 150 and so on.
    if (received_count_ % acknowledge_interval != 0) return;
    // Written every acknowledge_interval packets under bulk traffic: the text is
    // joined directly rather than through mirn::format's stream.
    mirn::log(receive_log, "sending rcount " + std::to_string(received_count_));
    try {
        send_frame(channel, control_channel_, make_rcount(received_count_));
    } catch (const std::exception& e) {
        // The peer may have closed its side after its last packet: what
        // has arrived is still read. A lost rcount only makes the peer
        // resend more after the next init.
        mirn::log(receive_log, (mirn::format("sending rcount failed: %1%") % e.what()).str());
    }
}

void safe_link::control_received(rptChannel& channel, std::string_view bytes) {
    // A malformed message makes parse_control throw, and the exception leaves this method.
    const control_message message = parse_control(bytes);
    switch (message.type) {
    case control_message::kind::rcount:
        mirn::log(receive_log, "received rcount " + std::to_string(message.received));
        // Pieces up to the peer's count have arrived and need no resend, so they are dropped.
        retained_.drop_acknowledged(message.received);
        break;
    case control_message::kind::init:
        init_received(channel, message.received, message.fragmenter);
        break;
    case control_message::kind::other:
        break;
    }
}

void safe_link::init_received(rptChannel& channel, std::uint64_t peer_received, bool fragmenter) {
    // One init per transport and direction; a peer that repeats it would make
    // this side resend everything retained each time.
    if (peer_init_seen_) MIRN_THROW_NAMED(safe_channel_protocol_e, "rptSafeChannel: second init");
    peer_init_seen_ = true;
    // The client already sent its init in attached; the desk answers the client's init with its
    // own, so each side learns the other's count.
    if (is_client_) {
        mirn::log(receive_log, "desk sent init");
    } else {
        mirn::log(receive_log,
                  (mirn::format("client sent init, sending back init & rcount %1%") % received_count_)
                      .str());
        send_frame(channel, control_channel_, make_init(received_count_, true));
    }
    mirn::log(receive_log, (mirn::format("remote rcount %1%") % peer_received).str());
    // The fragmenter setting follows the peer's init, so it is settled again for each transport.
    use_fragmenter_ = fragmenter;
    if (use_fragmenter_) mirn::log(receive_log, "using packet fragmenter");
    // What the peer already has is dropped first, and the rest is resent in order. A write goes
    // out whenever the frames reach send_batch_bytes, for example after roughly 64 retained pieces
    // of just over 1 KiB each, and the remainder goes after the loop.
    retained_.drop_acknowledged(peer_received);
    std::string frames;
    for (const retained_packets::packet& p : retained_.packets()) {
        mirn::log(receive_log, (mirn::format("resending unsent packet %1%") % p.sequence).str());
        rptChannel::append_frame(frames, p.piece.channel, p.piece.payload(), p.piece.trailer_bytes());
        // send_frames clears the string, so the next batch starts empty.
        if (frames.size() >= send_batch_bytes) send_frames(channel, frames);
    }
    if (!frames.empty()) send_frames(channel, frames);
}

void safe_link::deliver(int number, const std::string& packet, rptSafeChannelSink* sink) {
    // The first packet ever delivered is logged whatever its channel; later packets are logged
    // only on the init channel.
    if (!first_packet_logged_) {
        first_packet_logged_ = true;
        mirn::log(receive_log,
                  (mirn::format("first packet %1%:[%2%]") % number % bytes_excerpt(packet)).str());
    } else if (number == init_channel_) {
        mirn::log(receive_log, (mirn::format("packet on init channel %1%:[%2%]") % number %
                                bytes_excerpt(packet))
                                   .str());
    }
    // Without a sink the piece has still been counted as received; the packet is just not
    // delivered.
    if (!sink) return;
    // The packet counts as received whatever the application does with it: a
    // failing handler must not make the peer resend it.
    try {
        sink->packet_received(number, packet);
    } catch (const std::exception& e) {
        mirn::log(receive_log,
                  (mirn::format("delivery on channel %1% failed: %2%") % number % e.what()).str());
    } catch (...) {
        mirn::log(receive_log, (mirn::format("delivery on channel %1% failed") % number).str());
    }
}

bool safe_link::raw_received(const std::string& bytes, rptSafeChannelSink* sink) {
    // Raw bytes mean the peer speaks unframed RFB, which has no acknowledgements, so retained
    // pieces, queued packets and the initial message are dropped, and the peer counts as old from
    // now on.
    const bool wake = awaiting_peer_;
    awaiting_peer_ = false;
    old_peer_ = true;
    retained_.clear();
    queues_.clear();
    initial_message_.clear();
    if (sink) {
        try {
            sink->raw_received(bytes);
        } catch (const std::exception& e) {
            mirn::log(receive_log, (mirn::format("raw delivery failed: %1%") % e.what()).str());
        } catch (...) {
            mirn::log(receive_log, "raw delivery failed");
        }
    }
    // True only for the first data on a transport that is waiting for its peer, so that the send
    // thread wakes.
    return wake;
}

void safe_link::send_frame(rptChannel& channel, int number, const std::string& bytes) {
    // unflushed_ counts everything handed to the transport, control frames included, against
    // flow_window.
    unflushed_ += bytes.size();
    channel.send(number, bytes);
}

void safe_link::send_frames(rptChannel& channel, std::string& frames) {
    unflushed_ += frames.size();
    channel.send_frames(frames);
    frames.clear();
}

safe_link::step safe_link::send_next(rptChannel& channel) {
    // Nothing is sent before the peer has spoken, nothing while the flow window is full, and
    // nothing while the acknowledge window is exceeded.
    if (awaiting_peer_) return step::idle;
    // blocked, unlike idle, tells the caller that output is waiting on the transport's flushing
    // and not on the peer.
    if (unflushed_ >= flow_window) return step::blocked;
    // The peer's next rcount wakes the send thread (frame_received).
    if (awaiting_acknowledgement()) return step::idle;

    batch_.clear();
    // The initial message goes out once, ahead of every queued packet, and always whole on the
    // init channel.
    if (!initial_message_.empty()) {
        mirn::log(send_thread_log, (mirn::format("sending initial packet, %1%:[%2%]") %
                                    init_channel_ % bytes_excerpt(initial_message_))
                                       .str());
        batch_piece(packet_piece::whole(init_channel_, std::move(initial_message_)));
        // Cleared after the move because a moved-from string need not be empty, and has_output
        // tests it.
        initial_message_.clear();
    }
    if (!raw_output_.empty()) {
        // Raw output goes unframed, after what the batch holds and before
        // any queued packet.
        if (!batch_.empty()) send_frames(channel, batch_);
        unflushed_ += raw_output_.size();
        channel.send_raw(raw_output_);
        raw_output_.clear();
    } else {
        // Pieces are chosen one by one, in the order of priorities and round
        // robin, and written together in one lower send.
        while (batch_.size() < send_batch_bytes && unflushed_ + batch_.size() < flow_window &&
               !awaiting_acknowledgement()) {
            const std::optional<int> number = queues_.select();
            if (!number) break;
            // Only data channels are cut; the init channel's packets go whole, which matches how
            // frame_received reads them.
            const bool cut = use_fragmenter_ && *number != init_channel_;
            send_queues::piece piece = queues_.peek(*number, cut);
            if (*number == init_channel_) {
                mirn::log(send_thread_log, (mirn::format("sending packet on init channel: %1%:[%2%]") %
                                            *number % bytes_excerpt(piece.part.payload()))
                                               .str());
            }
            queues_.commit(piece);
            batch_piece(std::move(piece.part));
        }
        if (!batch_.empty()) send_frames(channel, batch_);
    }
    // idle when nothing is left or the peer must acknowledge first; otherwise more, or blocked
    // when this batch filled the flow window.
    if (!has_output() || awaiting_acknowledgement()) return step::idle;
    return unflushed_ >= flow_window ? step::blocked : step::more;
}

bool safe_link::awaiting_acknowledgement() const {
    // Both limits must be passed. For example, 60 pieces holding 2 MiB wait for an rcount, while
    // 40 pieces holding 2 MiB do not, because the peer acknowledges only every 50 pieces and would
    // never answer.
    return retained_.bytes() > acknowledge_window &&
           retained_.packets().size() > acknowledge_interval;
}

void safe_link::batch_piece(packet_piece piece) {
    rptChannel::append_frame(batch_, piece.channel, piece.payload(), piece.trailer_bytes());
    // Retained as soon as it is in the batch: should the send fail, the piece
    // goes again after the next init exchange, in its place.
    if (!old_peer_) retained_.retain(std::move(piece));
}

bool safe_link::has_output() const {
    // Retained pieces do not count as output here.
    return !initial_message_.empty() || !raw_output_.empty() || !queues_.empty();
}

// drained also needs unflushed_ back at zero, so it holds only after everything handed to the
// transport is counted as flushed.
bool safe_link::drained() const { return !has_output() && unflushed_ == 0; }

}  // namespace rpt
