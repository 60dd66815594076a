#pragma once
// The sizes and counts that the safe channel and its per-transport framing
// work with.

#include <cstddef>
#include <cstdint>

namespace rpt {

// Packets on data channels travel in pieces of at most this many bytes once
// both sides have agreed on the fragmenter.
inline constexpr std::size_t fragment_size = 1024;

// The largest packet the safe channel sends or reassembles. A larger packet
// handed to `send` is refused; a peer whose fragments add up to more is cut off.
inline constexpr std::size_t max_packet_size = 16 * 1024 * 1024;

// The largest frame payload accepted from a transport: a whole packet plus its
// fragment trailer and channel number.
inline constexpr std::size_t max_frame_payload = max_packet_size + 64;

// A delivered packet's buffer up to this capacity is kept for the next packet
// (rpt::reassembly::recycle): joining fragments then rarely reallocates.
inline constexpr std::size_t recycled_buffer_bytes = 256 * 1024;

// All unfinished fragmented packets of all channels together may hold at most
// this many bytes.
inline constexpr std::size_t max_reassembly_bytes = 4 * max_packet_size;

// A receiver acknowledges after every this many data packets.
inline constexpr std::uint64_t acknowledge_interval = 50;

// The send thread hands a transport at most this many bytes beyond what the
// transport has reported flushed (`ready`), so that a busy channel cannot pile
// up output below the priority queues.
inline constexpr std::size_t flow_window = 64 * 1024;

// The send thread stops handing out pieces while the peer has not yet
// acknowledged more than this many bytes of them (and more than
// acknowledge_interval pieces, so that an acknowledgement is certain to come):
// what waits below the priority queues, in the transport and in the network
// buffers, stays short, and a prioritised packet does not queue behind it.
inline constexpr std::size_t acknowledge_window = 1024 * 1024;

// The send thread writes up to this many bytes of frames in one lower send.
inline constexpr std::size_t send_batch_bytes = 64 * 1024;

// How long the send thread waits for `ready` before it assumes that the
// transport does not report it and sends on.
inline constexpr std::uint64_t flow_stall_ms = 1000;

// The pause after the current transport was closed on request.
inline constexpr std::uint64_t transport_stop_pause_ms = 2000;

// How often a stop attempt is made.
inline constexpr std::uint64_t stop_attempt_interval_ms = 100;

}  // namespace rpt
