#pragma once
// One connection to the relay (plain TCP or TLS): reads and parses its
// bytes, answers its control calls, runs its session stream and its
// downloads, makes the relay's own calls to the program, and writes what the
// relay and its session partner send it. Every stream operation and all
// parsing run on the connection's strand. Output may be queued from other
// strands (the partner's); it is bounded: a reader whose partner's output
// is above high_water stops reading until that output has drained, and a
// connection whose own output grows past max_output is closed.
//
// A connection without a joined session pipe may hold far less: while its
// own answers above unjoined_output_pause wait to be read it is not read
// from, and past unjoined_max_output it is closed. Control calls and
// messages are paid from a per-second budget; a connection in debt is not
// read from until the debt is paid, so no peer can starve the pipes of CPU.
//
// Across relays: a handshake for a session whose desk stream another relay
// holds is answered with a redirect there, or (cross_relay = forward) its
// stream is carried over a relay_link to that relay. A connection whose
// opening proves it is such a link from another relay stands for the
// program at the far end: its session is the one the link names, and joins
// are limited by the program's address that the link names.

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/rate_budget.h"
#include "relay/connection_log.h"
#include "relay/connection_quota.h"
#include "relay/connection_stream.h"
#include "relay/control_calls.h"
#include "relay/download_sender.h"
#include "relay/handshake_reader.h"
#include "relay/peer_calls.h"
#include "relay/relay_context.h"
#include "relay/relay_input.h"
#include "relay/relay_link.h"
#include "relay/stream_end.h"

namespace relay {

class relay_connection : public stream_end,
                         public input_events,
                         public stream_owner,
                         public link_events,
                         public std::enable_shared_from_this<relay_connection> {
public:
    static constexpr std::size_t high_water = 1u << 20;
    static constexpr std::size_t max_output = 16u << 20;
    // Stream bytes a side may send before its partner is there.
    static constexpr std::size_t max_held = 1u << 20;
    static constexpr std::size_t unjoined_output_pause = 64u << 10;
    static constexpr std::size_t unjoined_max_output = 1u << 20;

    // `stream`'s executor must be a strand; `admission` is held for the
    // connection's lifetime.
    relay_connection(relay_context& context, std::unique_ptr<connection_stream> stream,
                     std::unique_ptr<connection_quota::ticket> admission);
    ~relay_connection() override;

    void start();

    void join(const std::shared_ptr<stream_end>& partner) override;
    void leave_pipe() override;
    void close_stream(const char* why) override;
    bool call_peer(const std::string& text) override;

    void stream_started(const asio::error_code& error) override;
    void stream_read(const asio::error_code& error, std::string_view bytes) override;
    void stream_written(const asio::error_code& error) override;

    void opened(const xstd::http& opening) override;
    void rpc_message(std::string_view message) override;
    void stream_bytes(std::string_view bytes) override;
    void named_message(std::string_view packet) override;
    void download_message(std::string_view packet) override;

    void link_bytes(std::string_view bytes) override;
    void link_drained() override;
    void link_closed(const std::string& why) override;

private:
    enum class stream_state { none, waiting, joined };
    // Why reading is paused; reading goes on when no reason is left.
    enum pause_reason : unsigned {
        partner_output = 1,  // the session partner's output is above high_water
        own_output = 2,      // this unjoined connection's answers are not read
        call_budget = 4,     // the budget of control calls is in debt
    };

    void read_more();
    void pause_reading(pause_reason why) { paused_ |= why; }
    void resume_reading(pause_reason why);
    // After a read: pauses for the reasons that hold now.
    void check_limits();
    std::size_t output_bound() const;
    void arm_timer();
    void check_timer();
    // Queues one frame; from any thread.
    void send_frame(std::uint16_t sub_channel, std::string_view payload);
    // Queues `size` bytes that `append` writes; from any thread.
    void queue_output(std::size_t size, const std::function<void(std::string&)>& append);
    void write_next();
    // True (and `on_drained` is called later, from this connection's strand)
    // when the output is above high_water.
    bool wait_for_drain(std::function<void()> on_drained);
    void pump_downloads();
    // From any thread: closes on the strand.
    void close(std::string why);
    void close_now(const std::string& why);

    // From any thread: runs `task` on the strand, keeping this connection alive.
    void post_to_strand(std::function<void()> task);
    void take_handshake(std::string_view bytes);
    // Once the directory said whether joins from this peer are refused now.
    void finish_handshake(const session_handshake& request, join_block block,
                          const std::string& rest);
    void refuse_handshake(const char* status_line, const std::string& why);
    // Refuses a handshake that did not prove the key, or (`names_session`
    // false) named no session of this connection.
    void refuse_stream(attach_result why, bool names_session);
    void log_line(const std::string& text) { log_.line(text); }
    void forward(std::string_view bytes);
    // This connection is a link from another relay that proves `claim_text`.
    void take_link(const std::string& claim_text, const std::string& proof);
    void link_session_found(const lookup_result& found, side which);
    // Carries this side's stream to the relay at `holder` from now on.
    void forward_to_holder(const std::string& holder, const session& s, side which,
                           const std::string& rest);
    void send_to_link(std::string_view bytes);

    relay_context& context_;
    const std::unique_ptr<connection_stream> stream_;
    // The stream's executor: a strand of its own (the acceptor makes it so).
    const asio::any_io_executor strand_;
    asio::steady_timer timer_;
    const std::string peer_;
    const std::unique_ptr<connection_quota::ticket> admission_;
    connection_log log_{peer_};
    asio::steady_timer budget_timer_;

    // Strand only.
    relay_input input_{*this};
    handshake_reader handshake_;
    control_calls calls_;
    download_sender downloads_;
    std::int64_t started_ms_ = 0;
    std::int64_t last_input_ms_ = 0;
    unsigned paused_ = 0;
    mirn::rate_budget call_budget_;
    std::shared_ptr<session> stream_session_;
    // A handshake waits for the directory; the stream bytes after it wait too.
    bool handshake_pending_ = false;
    std::string held_after_handshake_;
    // The bytes of the handshake being read, and of the last one read.
    std::string handshake_bytes_;
    std::string handshake_head_;
    // The address whose failed joins count: the peer's, or on a link from
    // another relay the program's that the link names.
    std::string join_address_ = peer_;
    bool is_link_ = false;
    // Carries the stream to the relay that holds the session's desk stream.
    std::shared_ptr<relay_link> link_;
    side stream_side_ = side::desk;

    // The relay's own calls to the program; guards itself.
    peer_calls peer_calls_;

    // The session stream; guarded by stream_lock_.
    std::mutex stream_lock_;
    stream_state stream_state_ = stream_state::none;
    std::weak_ptr<relay_connection> partner_;
    std::string held_;
    // Set once the pipe is joined; read by queue_output on any thread.
    std::atomic<bool> pipe_joined_{false};

    // The output; guarded by write_lock_.
    std::mutex write_lock_;
    std::string outgoing_;
    std::string writing_;
    bool write_active_ = false;
    bool closed_ = false;
    std::vector<std::function<void()>> drain_waiters_;
};

}  // namespace relay
