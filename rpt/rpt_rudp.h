#pragma once
// rptRUDP: the transport over one reliable-UDP connection to a server. It
// owns its UDP socket (a local port the kernel chooses) and its engine; the
// scheduler runs the engine's timers (SYN repeats, retransmission). Each
// send becomes datagrams of at most max_payload_size bytes each; what
// arrives is handed on in order, one datagram's payload per `received`.
//
// Create it into a mirn::object; close() ends it. Its state is guarded by
// the library lock; sink calls are made with that lock held.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/object.h"
#include "core/semaphore.h"
#include "rpt/poller.h"
#include "rpt/rudp.h"
#include "rpt/transport.h"
#include "rpt/udp_handler.h"

class rptRUDP : public rptTransport,
                private mirn::datagram_out,
                private mirn::rudp_sink,
                private mirn::udp_receiver {
public:
    // How often the engine's timers run: often enough that a lost resend is
    // asked for again within a few milliseconds.
    static constexpr std::uint64_t timer_period_ms = 5;

    // Uses the process's socket poller (rpt/network.h).
    explicit rptRUDP(mirn::object<rptTransportSink> sink);
    rptRUDP(mirn::object<rptTransportSink> sink, rptModule& poller,
            mirn::rudp_limits limits = {});
    ~rptRUDP() override;

    // Connects to `server` within `timeout_seconds`, repeating the SYN every
    // second; throws code 20005 naming "mirn::rptRUDP::connect" when no
    // connection stands by then.
    void connect(std::int64_t timeout_seconds, const mirn::udp_address& server);

    // Throws code 20005 ("mirn::rptRUDP::send") when the connection is gone.
    void send(const std::string& data) override;
    void close() override;
    void set_sink(mirn::object<rptTransportSink> sink) override;

    // Runs the engine's timers; from the scheduler.
    void run_timers();

private:
    void send_datagram(const mirn::udp_address& to, const std::string& datagram) override;
    void send_datagrams(const mirn::udp_address& to,
                        const std::vector<std::string>& datagrams, bool merge) override;
    void peer_added(std::uint64_t id, const mirn::udp_address& from) override;
    void attempt_ended(std::uint64_t attempt, std::optional<std::uint64_t> id) override;
    void peer_removed(std::uint64_t id, const std::string& why) override;
    bool peer_received(std::uint64_t id, std::string& payload) override;
    void peer_ready(std::uint64_t id) override;
    void datagram_arrived(std::string_view bytes, const mirn::udp_address& from) override;
    void batch_done() override;
    // Stops the timers and the socket; under the library lock.
    void stop();

    mirn::object<rptTransportSink> sink_;
    const mirn::object<mirn::udp_handler> handler_;
    std::unique_ptr<mirn::rudp> engine_;
    std::optional<std::uint64_t> timer_task_;
    std::optional<std::uint64_t> peer_;  // the connection, once it stands
    bool attempt_over_ = false;
    mirn::semaphore attempt_done_{1, 0};
    bool closed_ = false;
};
