/*
 * Keeps a multiplexed channel running over transports that can be replaced. The send thread
 * created in start calls serve, which connects through the factory when asked to and no transport
 * is held, retires the transport on a break or a reconnect request, and otherwise sends queued
 * packets through the link. Senders push into an unlocked inbox; take_inbox moves those packets
 * into the link under the library lock, and publish_queued copies the link's queued byte count
 * into an atomic that queued_bytes can read without the lock. Each transport from the factory gets
 * a port tagged with a generation number, and connect and retire_current raise generation_, so the
 * *_from handlers ignore events from a transport that was replaced. A break is queued as an event
 * for the send thread; stop starts an rsc_stop with a deadline, and try_stop stops only once the
 * link has drained or that deadline has passed.
 */
#include "rpt/safe_channel.h"

#include <exception>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/format.h"
#include "core/library_lock.h"
#include "core/log.h"
#include "rpt/safe_channel_limits.h"
#include "rpt/safe_channel_log.h"
#include "rpt/safe_channel_threads.h"

using rpt::receive_log;
using rpt::safe_channel_log;
using rpt::send_thread_log;

namespace {

// Wakes a waiting thread; a semaphore already at its maximum is awake anyway.
void wake_up(mirn::semaphore& semaphore) {
    try {
        semaphore.post();
    } catch (const mirn::exception&) {
    }
}

// Runs `call`, logging instead of passing on what the application's sink throws.
template <class Call>
void call_sink(const char* what, Call&& call) {
    // A sink that throws must not unwind into the transport or the send thread that called it;
    // both exception branches only log, so the caller goes on as if the call had returned.
    try {
        call();
    } catch (const std::exception& e) {
        mirn::log(safe_channel_log, (mirn::format("%1% failed: %2%") % what % e.what()).str());
    } catch (...) {
        mirn::log(safe_channel_log, (mirn::format("%1% failed") % what).str());
    }
}

}  // namespace

// The sink of one transport's rptChannel. Events that arrive before the safe
// channel has taken the transport (the factory is still returning it) are held
// and replayed in order when it does; events of a replaced transport are
// dropped by the safe channel.
class rptSafeChannel::port : public rptChannelSink, public rptFrameSink {
public:
    port(mirn::object<rptSafeChannel> owner, std::uint64_t generation)
        : owner_(std::move(owner)), generation_(generation) {}

    void received(const std::string& data) override {
        mirn::library_guard guard;
        // Raw bytes carry no channel, so they are held with channel 0; hold throws once the held
        // input grows too large.
        if (!active_) return hold({held::kind::raw, 0, data});
        owner_->raw_from(generation_, data);
    }

    void broken() override {
        mirn::library_guard guard;
        if (!active_) return hold({held::kind::broken, 0, {}});
        owner_->broken_from(generation_);
    }

    void ready() override {
        mirn::library_guard guard;
        // A ready that arrives before activation is neither held nor replayed; it is simply
        // dropped.
        if (active_) owner_->ready_from(generation_);
    }

    void channel_received(int channel, const std::string& data) override {
        mirn::library_guard guard;
        if (!active_) return hold({held::kind::frame, channel, data});
        owner_->frame_from(generation_, channel, data);
    }

    void frames_received(rptFrameReader& frames) override {
        mirn::library_guard guard;
        if (active_) return owner_->frames_from(generation_, frames);
        // Each frame is copied into an owned string, since the held event outlives this call to
        // the reader.
        while (const std::optional<rptFrame> frame = frames.next()) {
            hold({held::kind::frame, frame->channel, std::string(frame->packet)});
        }
    }

    // The safe channel has taken the transport: replays what was held.
    void activate() {
        mirn::library_guard guard;
        // held_ is moved out before the replay, which leaves the member empty. Each handler checks
        // the generation itself, so if the transport was replaced in the meantime, its held events
        // are dropped there.
        active_ = true;
        std::vector<held> early = std::move(held_);
        held_.clear();
        for (held& event : early) {
            switch (event.type) {
            case held::kind::raw: owner_->raw_from(generation_, event.data); break;
            case held::kind::frame: owner_->frame_from(generation_, event.channel, event.data); break;
            case held::kind::broken: owner_->broken_from(generation_); break;
            }
        }
    }

private:
    struct held {
        enum class kind { raw, frame, broken } type;
        int channel;
        std::string data;
    };

    // A peer only sends its init before it hears from this side; more than a
    // frame's worth of early input is not a peer following the protocol.
    void hold(held event) {
        // Only payload bytes count: a held broken adds 0. The check runs before push_back, so the
        // event that crosses the limit is never stored and the throw reaches the transport that
        // delivered it.
        held_bytes_ += event.data.size();
        if (held_bytes_ > rpt::max_frame_payload) {
            MIRN_THROW_NAMED(rpt::safe_channel_protocol_e, "rptSafeChannel: early input");
        }
        held_.push_back(std::move(event));
    }

    mirn::object<rptSafeChannel> owner_;
    const std::uint64_t generation_;
    // Guarded by the library lock.
    bool active_ = false;
    std::vector<held> held_;
    std::size_t held_bytes_ = 0;
};

rptSafeChannel::rptSafeChannel(int control_channel, mirn::object<rptSafeChannelSink> sink)
    : sink_(std::move(sink)), link_(control_channel) {}

rptSafeChannel::~rptSafeChannel() = default;

void rptSafeChannel::start(mirn::object<rptChannelFactory> factory, bool is_client,
                           int init_channel, std::string initial_message) {
    {
        mirn::library_guard guard;
        // start may run once; a second call throws. The guarded block ends before the send thread
        // is created.
        if (started_) MIRN_THROW_LOCATION("rptSafeChannel::start");
        started_ = true;
        factory_ = std::move(factory);
        link_.configure(is_client, init_channel, std::move(initial_message));
    }
    // The thread holds a reference to this channel and runs serve in a loop until serve returns
    // false.
    start_auto_delete(new sc_thread(mirn::object<rptSafeChannel>(this)));
}

// Configures the link the same way start does, but does not set started_ and starts no thread.
void rptSafeChannel::prepare(bool is_client, int init_channel, std::string initial_message) {
    mirn::library_guard guard;
    link_.configure(is_client, init_channel, std::move(initial_message));
}

// Runs without the library lock. The packet is checked against the link's limits, then waits in
// the inbox until some locked path calls take_inbox.
void rptSafeChannel::send(int channel, std::string bytes) {
    link_.check_packet(channel, bytes.size());
    inbox_.push(channel, std::move(bytes));
    wake_up(wake_);
}

void rptSafeChannel::take_inbox() {
    // Called with the library lock held. arrivals_ is a member buffer, so its capacity is reused
    // between calls; packets enter the link in the order they were pushed.
    if (inbox_.empty()) return;
    inbox_.take(arrivals_);
    for (rpt::send_inbox::packet& packet : arrivals_) {
        link_.queue(packet.channel, std::move(packet.bytes));
    }
    arrivals_.clear();
    publish_queued();
}

void rptSafeChannel::publish_queued() {
    // The release store pairs with the acquire load in queued_bytes, so the count can be read
    // without the lock. The value is a snapshot and can lag behind the link.
    link_queued_.store(link_.queued_bytes(), std::memory_order_release);
}

std::size_t rptSafeChannel::queued_bytes() const {
    // While take_inbox is moving packets, those packets may be counted in neither term until
    // publish_queued runs.
    return link_queued_.load(std::memory_order_acquire) + inbox_.bytes();
}

void rptSafeChannel::send_raw(std::string bytes) {
    mirn::library_guard guard;
    link_.queue_raw(std::move(bytes));
    wake_up(wake_);
}

void rptSafeChannel::set_priority(int priority, int channel) {
    mirn::library_guard guard;
    link_.set_priority(priority, channel);
}

void rptSafeChannel::reconnect() {
    mirn::log(safe_channel_log, "reconnect()");
    mirn::library_guard guard;
    // After a stop, a reconnect request is ignored.
    if (state_ == state_stopped) return;
    // serve acts on this state. If a transport is held, it is retired, and after the pause fail
    // sets the state to idle and reports broken. If none is held, serve calls connect.
    set_state(state_connect_requested);
    wake_up(wake_);
}

void rptSafeChannel::stop(std::uint64_t timeout_ms) {
    {
        mirn::library_guard guard;
        mirn::log(safe_channel_log, (mirn::format("stop(), stopping=%1%") % stopping_).str());
        // Only the first call starts a stopper; later calls return at once.
        if (stopping_) return;
        stopping_ = true;
    }
    // The stopper gets an absolute deadline: for example, now_ms 10000 with timeout 500 gives
    // 10500.
    start_auto_delete(new rsc_stop(mirn::object<rptSafeChannel>(this), mirn::now_ms() + timeout_ms));
}

bool rptSafeChannel::wait_thread_end(std::uint64_t timeout_ms) {
    {
        mirn::library_guard guard;
        // When the channel never started, there is no thread to wait for.
        if (!started_) return true;
    }
    // thread_ended_ acts as a latch. send_thread_ended posts it once, and each waiter that gets it
    // posts it again so that the next waiter also returns.
    if (!thread_ended_.wait_ms(timeout_ms)) return false;
    wake_up(thread_ended_);  // for the next waiter
    return true;
}

void rptSafeChannel::send_thread_ended() { wake_up(thread_ended_); }

int rptSafeChannel::state() const {
    mirn::library_guard guard;
    return state_;
}

rptSafeChannel::counters rptSafeChannel::stats() const {
    mirn::library_guard guard;
    counters c;
    c.received = link_.received_count();
    c.sent = link_.sent_count();
    c.retained_packets = link_.retained_count();
    c.retained_bytes = link_.retained_bytes();
    // This reads the link directly under the lock rather than the published atomic, so it counts
    // packets that take_inbox is moving.
    c.queued_bytes = link_.queued_bytes() + inbox_.bytes();
    c.reassembly_bytes = link_.reassembly_bytes();
    c.old_peer = link_.old_peer();
    c.use_fragmenter = link_.use_fragmenter();
    return c;
}

// ---- events of the current transport ----

void rptSafeChannel::received(const std::string& data) {
    mirn::library_guard guard;
    // The channel's own sink handlers pass the current generation_, so they always count as events
    // of the transport in place.
    raw_from(generation_, data);
}

void rptSafeChannel::broken() {
    mirn::library_guard guard;
    broken_from(generation_);
}

void rptSafeChannel::ready() {
    mirn::library_guard guard;
    ready_from(generation_);
}

void rptSafeChannel::channel_received(int channel, const std::string& data) {
    mirn::library_guard guard;
    frame_from(generation_, channel, data);
}

void rptSafeChannel::frames_received(rptFrameReader& frames) {
    mirn::library_guard guard;
    frames_from(generation_, frames);
}

void rptSafeChannel::raw_from(std::uint64_t generation, const std::string& data) {
    mirn::library_guard guard;
    if (generation != generation_ || !current_) return;
    // The local reference keeps the sink alive through the call even if sink_ is cleared
    // meanwhile, as try_stop does.
    mirn::object<rptSafeChannelSink> sink = sink_;
    take_inbox();  // packets sent before the raw bytes came are dropped with the queues
    const bool wake = link_.raw_received(data, sink.raw());
    publish_queued();
    if (wake) wake_up(wake_);
}

void rptSafeChannel::frame_from(std::uint64_t generation, int channel, std::string_view data) {
    mirn::library_guard guard;
    if (generation != generation_ || !current_) return;
    mirn::object<rptChannel> transport = current_;
    mirn::object<rptSafeChannelSink> sink = sink_;
    // The transport and sink are held locally for the same reason; the send thread is woken only
    // when the link reports there is something to send.
    if (link_.frame_received(*transport, channel, data, sink.raw())) wake_up(wake_);
}

void rptSafeChannel::frames_from(std::uint64_t generation, rptFrameReader& frames) {
    mirn::library_guard guard;
    // Taken once for all the frames: a delivery may drop the current
    // transport or the sink, and the frames after that are ignored.
    const mirn::object<rptChannel> transport = current_;
    const mirn::object<rptSafeChannelSink> sink = sink_;
    // The generation and current_ are checked again before every frame; frames left in the reader
    // after a drop are never read.
    while (generation == generation_ && current_) {
        const std::optional<rptFrame> frame = frames.next();
        if (!frame) return;
        if (link_.frame_received(*transport, frame->channel, frame->packet, sink.raw())) {
            wake_up(wake_);
        }
    }
}

void rptSafeChannel::ready_from(std::uint64_t generation) {
    mirn::library_guard guard;
    if (generation != generation_) return;
    link_.transport_ready();
    // Transports report ready after every write and often after reading: the
    // send thread is woken only when it has something to send.
    take_inbox();
    // If the link has drained, the ready costs no wake-up of the send thread.
    if (!link_.drained()) wake_up(wake_);
    if (mirn::object<rptSafeChannelSink> sink = sink_) call_sink("ready", [&] { sink->ready(); });
}

void rptSafeChannel::broken_from(std::uint64_t generation) {
    // Locals are destroyed in reverse order, so the guard unlocks before `dropped` releases the
    // transport.
    mirn::object<rptChannel> dropped;  // released after the lock
    mirn::library_guard guard;
    if (generation != generation_) return;
    mirn::log(safe_channel_log, "broken()");
    // Only the transport is dropped here. The state change and the broken report wait until serve
    // finds this event and calls fail; until then the handlers find no current_ and ignore input.
    events_.push_back("broken");
    wake_up(wake_);
    if (current_) {
        mirn::log(safe_channel_log, (mirn::format("destroying broken transport %1%") %
                                     rpt::object_id(current_.raw()))
                                        .str());
        dropped = std::move(current_);
    }
}

// ---- the send loop ----

bool rptSafeChannel::serve() {
    // The wait happens without the library lock, so senders and transport events go on meanwhile.
    wait_for_work();
    mirn::object<rptChannel> retired;  // released after the lock
    mirn::library_guard guard;
    if (state_ == state_stopped) {
        mirn::log(send_thread_log, "channel stopped, exiting...");
        // Returning false ends the send thread's loop.
        return false;
    }
    try {
        // A pending break takes priority over any other work in this round.
        if (take_events()) {
            retired = fail();
            return true;
        }
        if (current_ && (state_ == state_idle || state_ == state_connect_requested)) {
            mirn::log(send_thread_log, (mirn::format("stopping current transport %1%") %
                                        rpt::object_id(current_.raw()))
                                           .str());
            retired = retire_current();
            // While paused, the lock is left; a stop during the pause returns without calling
            // fail.
            pause(rpt::transport_stop_pause_ms);
            if (state_ == state_stopped) return true;
            fail();
            return true;
        }
        if (state_ == state_idle) return true;
        if (!current_) {
            retired = connect();
            return true;
        }
        // When the transport cannot take more, the next wait is bounded by flow_stall_ms rather
        // than waiting for a ready.
        flow_blocked_ = send_step() == rpt::safe_link::step::blocked;
    } catch (const std::exception& e) {
        mirn::log(send_thread_log, (mirn::format("error: %1%") % e.what()).str());
        // Only std::exception is caught here; any other exception leaves serve.
        retired = fail();
    }
    return true;
}

void rptSafeChannel::wait_for_work() {
    if (!flow_blocked_) return wake_.wait();
    // If no wake-up arrives within flow_stall_ms, the transport is treated as ready and sending
    // resumes.
    if (wake_.wait_ms(rpt::flow_stall_ms)) return;
    mirn::library_guard guard;
    mirn::log(send_thread_log, "transport did not report ready, sending on");
    link_.transport_ready();
    flow_blocked_ = false;
}

bool rptSafeChannel::take_events() {
    bool broken = false;
    while (!events_.empty()) {
        const std::string event = std::move(events_.front());
        events_.pop_front();
        mirn::log(send_thread_log, (mirn::format("message [%1%]") % event).str());
        // All events are drained, and only broken matters; any other event is just logged.
        if (event == "broken") broken = true;
    }
    return broken;
}

mirn::object<rptChannel> rptSafeChannel::connect() {
    mirn::log(send_thread_log, "getting fresh channel");
    // The generation is raised before the factory runs, so the new port's events can match only
    // this attempt.
    const std::uint64_t generation = ++generation_;
    mirn::object<port> new_port(new port(mirn::object<rptSafeChannel>(this), generation));
    mirn::object<rptChannelFactory> factory = factory_;

    // The factory connects over the network: the library lock is left meanwhile.
    mirn::library_lock_leave();
    mirn::object<rptChannel> channel;
    std::string failure;
    bool cancelled = false;
    try {
        if (!factory) MIRN_THROW_LOCATION("rptSafeChannel: no channel factory");
        channel = factory->get_channel(new_port);
        if (!channel) failure = "the factory returned no channel";
    } catch (const cancel_connect&) {
        // A cancelled attempt is reported as connect_cancelled rather than logged as a failure.
        cancelled = true;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }
    mirn::library_lock_enter();

    if (cancelled || !failure.empty()) {
        if (!failure.empty()) {
            mirn::log(send_thread_log, (mirn::format("get_channel failed: %1%") % failure).str());
        }
        // After a stop, nothing is reported and the state stays stopped.
        if (state_ == state_stopped) return {};
        set_state(state_idle);
        report(cancelled ? "connect_cancelled" : "connect_failed");
        return {};
    }
    if (state_ == state_stopped || generation != generation_) {
        // The channel is returned so that serve releases it only after the lock has been left.
        channel->close();  // stopped, or replaced while connecting
        return channel;
    }
    // The transport is taken before activate, so the replayed events find current_ set and the
    // generation matching.
    take_transport(channel);
    new_port->activate();
    return {};
}

void rptSafeChannel::take_transport(mirn::object<rptChannel> channel) {
    current_ = std::move(channel);
    mirn::log(send_thread_log,
              (mirn::format("new transport %1%") % rpt::object_id(current_.raw())).str());
    set_state(state_attached);
    mirn::object<rptChannel> transport = current_;
    // The link learns of the new transport before the connected report goes out.
    link_.attached(*transport);
    report("connected");
}

void rptSafeChannel::attach_channel(mirn::object<rptChannel> channel) {
    mirn::object<rptChannel> retired;
    mirn::library_guard guard;
    try {
        // An externally supplied transport replaces the current one. Retiring raises the
        // generation, so the old transport's ports stop delivering.
        retired = retire_current();
        take_transport(std::move(channel));
    } catch (const std::exception& e) {
        mirn::log(send_thread_log, (mirn::format("error: %1%") % e.what()).str());
        fail();
    }
}

rpt::safe_link::step rptSafeChannel::send_step() {
    take_inbox();
    // Queued packets still move into the link while no transport is attached; they wait there.
    if (state_ != state_attached || !current_) return rpt::safe_link::step::idle;
    mirn::object<rptChannel> transport = current_;
    const rpt::safe_link::step step = link_.send_next(*transport);
    publish_queued();
    // A step of more wakes the thread itself, so serve runs again without waiting for another
    // signal.
    if (step == rpt::safe_link::step::more) wake_up(wake_);
    return step;
}

void rptSafeChannel::send_pending() {
    mirn::library_guard guard;
    try {
        // Sends on the caller's thread until the link reports no further step of more.
        while (send_step() == rpt::safe_link::step::more) {
        }
    } catch (const std::exception& e) {
        mirn::log(send_thread_log, (mirn::format("error: %1%") % e.what()).str());
        fail();
    }
}

mirn::object<rptChannel> rptSafeChannel::fail() {
    // was_broken is taken before set_state changes the state. A failure while idle or stopped
    // reports nothing.
    const bool was_broken = state_ != state_idle && state_ != state_stopped;
    mirn::log(send_thread_log, (mirn::format("exception occured: state=%1%, broken=%2%") % state_ %
                                was_broken)
                                   .str());
    if (state_ != state_stopped) set_state(state_idle);
    // The caller holds the returned transport so that it is released after the lock.
    mirn::object<rptChannel> retired = retire_current();
    events_.clear();  // any "broken" waiting is the failure just handled
    wake_up(wake_);
    if (was_broken) report("broken");
    return retired;
}

mirn::object<rptChannel> rptSafeChannel::retire_current() {
    // This runs even when no transport is held, so every fail raises the generation.
    ++generation_;  // the retired transport's own events are ignored from here on
    mirn::object<rptChannel> retired = std::move(current_);
    // close runs under the lock, and the final release happens later in the caller.
    if (retired) retired->close();
    return retired;
}

void rptSafeChannel::pause(std::uint64_t milliseconds) {
    // Waits without the library lock, so the poller and other transports go
    // on; a stop cuts the pause short.
    const std::uint64_t deadline = mirn::now_ms() + milliseconds;
    mirn::library_lock_leave();
    // A wake-up only shortens one round of waiting. For example, pause(500) woken after 100 ms
    // checks for a stop and then waits the remaining 400 ms.
    for (std::uint64_t now = mirn::now_ms(); now < deadline; now = mirn::now_ms()) {
        wake_.wait_ms(deadline - now);
        mirn::library_guard guard;
        if (state_ == state_stopped) break;
    }
    mirn::library_lock_enter();
}

// ---- stopping and status ----

bool rptSafeChannel::try_stop(std::uint64_t deadline_ms) {
    // These locals are declared before the guard, so they are destroyed after it has unlocked.
    mirn::object<rptChannel> retired;  // these three are released after the lock
    mirn::object<rptChannelFactory> factory;
    mirn::object<rptSafeChannelSink> sink;
    mirn::library_guard guard;
    if (state_ == state_stopped) return true;
    take_inbox();
    // Until the deadline, the stop waits for the link to drain; after the deadline it stops even
    // with data still queued.
    if (mirn::now_ms() < deadline_ms && !link_.drained()) return false;
    set_state(state_stopped);
    wake_up(wake_);
    retired = retire_current();
    report("stopped");
    // Once the factory and the sink are released, later reports only log, and a connect throws for
    // lack of a factory.
    factory = std::move(factory_);
    sink = std::move(sink_);
    return true;
}

void rptSafeChannel::set_state(int state) {
    // Only real changes are logged and applied.
    if (state == state_) return;
    mirn::log(safe_channel_log, (mirn::format("switching state: %1% -> %2%") % state_ % state).str());
    state_ = state;
}

void rptSafeChannel::report(const std::string& status) {
    mirn::object<rptSafeChannelSink> sink = sink_;
    // After try_stop has taken the sink, a status can only be logged.
    if (!sink) {
        mirn::log(safe_channel_log,
                  (mirn::format("channel_status [%1%], but no event sink to receive...") % status)
                      .str());
        return;
    }
    mirn::log(safe_channel_log, (mirn::format("channel_status [%1%]") % status).str());
    call_sink("channel_status", [&] { sink->channel_status(status); });
}
