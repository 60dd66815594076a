#include "rpt/safe_link.h"

#include <exception>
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

void safe_link::configure(bool is_client, int init_channel, std::string initial_message) {
    is_client_ = is_client;
    init_channel_ = init_channel;
    initial_message_ = std::move(initial_message);
    awaiting_peer_ = false;
    old_peer_ = false;
    use_fragmenter_ = false;
}

void safe_link::queue(int channel, std::string packet) {
    if (channel == control_channel_) MIRN_THROW_NAMED(reserved_channel_e, "rptSafeChannel::send");
    if (packet.size() > max_packet_size) MIRN_THROW_NAMED(packet_too_big_e, "rptSafeChannel::send");
    queues_.push(channel, std::move(packet));
}

void safe_link::queue_raw(std::string bytes) { raw_output_ += bytes; }

void safe_link::attached(rptChannel& channel) {
    awaiting_peer_ = true;
    peer_init_seen_ = false;
    unflushed_ = 0;
    if (!is_client_) return;
    mirn::log(send_thread_log,
              (mirn::format("sending init & rcount %1% to desk") % received_count_).str());
    send_frame(channel, control_channel_, make_init(received_count_, true));
}

bool safe_link::frame_received(rptChannel& channel, int number, std::string bytes,
                               rptSafeChannelSink* sink) {
    bool wake = false;
    if (awaiting_peer_) {
        old_peer_ = number != control_channel_;
        wake = true;
        mirn::log(receive_log, (mirn::format("connection initialized: old=%1%") % old_peer_).str());
        if (old_peer_) retained_.clear();
        awaiting_peer_ = false;
    }
    if (number == control_channel_) {
        control_received(channel, bytes);
        return wake;
    }

    std::optional<std::string> packet;
    if (use_fragmenter_ && number != init_channel_) {
        const fragment_flag flag = take_trailer(bytes);
        packet = reassembly_.add(number, std::move(bytes), flag);
    } else {
        packet = std::move(bytes);
    }
    ++received_count_;
    if (packet) deliver(number, *packet, sink);
    if (received_count_ % acknowledge_interval == 0) {
        mirn::log(receive_log, (mirn::format("sending rcount %1%") % received_count_).str());
        send_frame(channel, control_channel_, make_rcount(received_count_));
    }
    return wake;
}

void safe_link::control_received(rptChannel& channel, const std::string& bytes) {
    const control_message message = parse_control(bytes);
    switch (message.type) {
    case control_message::kind::rcount:
        mirn::log(receive_log, (mirn::format("received rcount %1%") % message.received).str());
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
    if (is_client_) {
        mirn::log(receive_log, "desk sent init");
    } else {
        mirn::log(receive_log,
                  (mirn::format("client sent init, sending back init & rcount %1%") % received_count_)
                      .str());
        send_frame(channel, control_channel_, make_init(received_count_, true));
    }
    mirn::log(receive_log, (mirn::format("remote rcount %1%") % peer_received).str());
    use_fragmenter_ = fragmenter;
    if (use_fragmenter_) mirn::log(receive_log, "using packet fragmenter");
    retained_.drop_acknowledged(peer_received);
    for (const retained_packets::packet& p : retained_.packets()) {
        mirn::log(receive_log, (mirn::format("resending unsent packet %1%") % p.sequence).str());
        send_frame(channel, p.channel, p.bytes);
    }
}

void safe_link::deliver(int number, const std::string& packet, rptSafeChannelSink* sink) {
    if (!first_packet_logged_) {
        first_packet_logged_ = true;
        mirn::log(receive_log,
                  (mirn::format("first packet %1%:[%2%]") % number % bytes_excerpt(packet)).str());
    } else if (number == init_channel_) {
        mirn::log(receive_log, (mirn::format("packet on init channel %1%:[%2%]") % number %
                                bytes_excerpt(packet))
                                   .str());
    }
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
    return wake;
}

void safe_link::send_frame(rptChannel& channel, int number, const std::string& bytes) {
    unflushed_ += bytes.size();
    channel.send(number, bytes);
}

safe_link::step safe_link::send_next(rptChannel& channel) {
    if (awaiting_peer_) return step::idle;
    if (unflushed_ >= flow_window) return step::blocked;

    if (!initial_message_.empty()) {
        mirn::log(send_thread_log, (mirn::format("sending initial packet, %1%:[%2%]") %
                                    init_channel_ % bytes_excerpt(initial_message_))
                                       .str());
        send_frame(channel, init_channel_, initial_message_);
        if (!old_peer_) retained_.retain(init_channel_, initial_message_);
        initial_message_.clear();
    } else if (!raw_output_.empty()) {
        unflushed_ += raw_output_.size();
        channel.send_raw(raw_output_);
        raw_output_.clear();
    } else if (auto number = queues_.select()) {
        const bool cut = use_fragmenter_ && *number != init_channel_;
        send_queues::piece piece = queues_.peek(*number, cut);
        if (*number == init_channel_) {
            mirn::log(send_thread_log, (mirn::format("sending packet on init channel: %1%:[%2%]") %
                                        *number % bytes_excerpt(piece.bytes))
                                           .str());
        }
        send_frame(channel, *number, piece.bytes);
        queues_.commit(piece);
        if (!old_peer_) retained_.retain(*number, std::move(piece.bytes));
    } else {
        return step::idle;
    }
    if (!has_output()) return step::idle;
    return unflushed_ >= flow_window ? step::blocked : step::more;
}

bool safe_link::has_output() const {
    return !initial_message_.empty() || !raw_output_.empty() || !queues_.empty();
}

bool safe_link::drained() const { return !has_output() && unflushed_ == 0; }

}  // namespace rpt
