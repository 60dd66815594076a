#pragma once
// rptSafeChannel: the reliable, reconnecting pipe between client and desk. It
// carries numbered logical channels over whatever transport is current, keeps
// every sent packet until the peer acknowledges it and, when the application
// asks for a new transport after a break, resends what the peer has not yet
// received, in order. Packets wait in one queue per channel and are sent by
// the channel's own thread (sc_thread), prioritised channels first.
//
// The object must be held by a mirn::object handle: its threads and the sinks
// of its transports hold handles to it. All state is guarded by the library
// lock, except the inbox through which `send` hands packets to the queues
// (rpt/safe_channel_inbox.h); the application's sink is called with the
// library lock held.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/object.h"
#include "core/semaphore.h"
#include "rpt/channel.h"
#include "rpt/safe_channel_inbox.h"
#include "rpt/safe_channel_sink.h"
#include "rpt/safe_link.h"
#include "rpt/transport.h"

class rptSafeChannel : public rptChannelSink, public rptFrameSink {
public:
    static constexpr int state_stopped = -1;
    static constexpr int state_idle = 0;               // after a failure, until reconnect()
    static constexpr int state_attached = 1;           // a transport is attached
    static constexpr int state_connect_requested = 2;  // start-up or reconnect()

    // A snapshot of the protocol's counters.
    struct counters {
        std::uint64_t received = 0;        // data packets received
        std::uint64_t sent = 0;            // sequence number of the last retained packet
        std::size_t retained_packets = 0;  // sent, not yet acknowledged
        std::size_t retained_bytes = 0;
        std::size_t queued_bytes = 0;      // waiting to be sent
        std::size_t reassembly_bytes = 0;  // unfinished fragmented packets
        bool old_peer = false;
        bool use_fragmenter = false;
    };

    rptSafeChannel(int control_channel, mirn::object<rptSafeChannelSink> sink);
    ~rptSafeChannel() override;

    // Takes the factory and the side's role, and starts the send thread, which
    // asks the factory for the first transport. `initial_message` is sent once
    // on `init_channel`. A second start throws code 20005.
    void start(mirn::object<rptChannelFactory> factory, bool is_client, int init_channel,
               std::string initial_message);
    // Queues a packet for `channel`. Throws reserved_channel_e for the control
    // channel and packet_too_big_e above rpt::max_packet_size. Does not wait
    // for the library lock.
    void send(int channel, std::string bytes);
    // Queues bytes sent unframed, before any queued packet (raw RFB peers).
    void send_raw(std::string bytes);
    // Channels with a priority are served before the others, lower first.
    void set_priority(int priority, int channel);
    // Asks for a new transport; an attached one is closed first (2 s pause,
    // then status "broken"). Ignored once stopped.
    void reconnect();
    // Stops once everything queued has been sent or `timeout_ms` has passed;
    // only the first call counts.
    void stop(std::uint64_t timeout_ms);
    // Waits until the send thread has ended (true), at most `timeout_ms`.
    bool wait_thread_end(std::uint64_t timeout_ms);

    int state() const;
    counters stats() const;
    // Bytes given to `send` and not yet handed to a transport, as
    // counters::queued_bytes, read without the library lock: an application
    // can check it before every send without waiting for the send thread.
    std::size_t queued_bytes() const;

    // Events of the current transport's rptChannel, for a channel made with
    // this object as its sink (see attach_channel).
    void received(const std::string& data) override;
    void broken() override;
    void ready() override;
    void channel_received(int channel, const std::string& data) override;
    void frames_received(rptFrameReader& frames) override;

    // Driving the channel without its thread and factory (tests, fuzzing):
    // `prepare` does what start does except the thread; `attach_channel` takes
    // a channel made with this object as its sink as the current transport;
    // `send_pending` sends until nothing more can go.
    void prepare(bool is_client, int init_channel, std::string initial_message);
    void attach_channel(mirn::object<rptChannel> channel);
    void send_pending();

    // The body of sc_thread: one pass of the send loop; false once stopped.
    bool serve();
    // The body of rsc_stop: one attempt; true once stopped.
    bool try_stop(std::uint64_t deadline_ms);
    // Called by sc_thread as it ends.
    void send_thread_ended();

private:
    class port;  // the sink given to each new transport's rptChannel

    // Event handlers; events of a transport other than the current one
    // (another generation) are ignored.
    void raw_from(std::uint64_t generation, const std::string& data);
    void frame_from(std::uint64_t generation, int channel, std::string_view data);
    void frames_from(std::uint64_t generation, rptFrameReader& frames);
    void ready_from(std::uint64_t generation);
    void broken_from(std::uint64_t generation);

    // Moves what `send` put into the inbox into the send queues; the library
    // lock is held.
    void take_inbox();
    // Publishes the send queues' byte count for queued_bytes(); the library
    // lock is held.
    void publish_queued();

    // The steps of the send loop; the library lock is held.
    void wait_for_work();
    bool take_events();
    mirn::object<rptChannel> connect();
    void take_transport(mirn::object<rptChannel> channel);
    rpt::safe_link::step send_step();
    mirn::object<rptChannel> fail();
    mirn::object<rptChannel> retire_current();
    void pause(std::uint64_t milliseconds);
    void set_state(int state);
    void report(const std::string& status);

    // Guarded by the library lock.
    mirn::object<rptSafeChannelSink> sink_;
    mirn::object<rptChannelFactory> factory_;
    mirn::object<rptChannel> current_;
    std::uint64_t generation_ = 0;     // advanced whenever the current transport changes
    std::deque<std::string> events_;   // for the send thread: "broken"
    int state_ = state_connect_requested;
    bool started_ = false;
    bool stopping_ = false;
    rpt::safe_link link_;
    std::vector<rpt::send_inbox::packet> arrivals_;  // reused by take_inbox

    rpt::send_inbox inbox_;  // has its own lock
    std::atomic<std::size_t> link_queued_{0};  // written under the library lock
    bool flow_blocked_ = false;  // owned by the send thread
    mirn::semaphore wake_{2147483647, 1};
    mirn::semaphore thread_ended_{1, 0};
};
