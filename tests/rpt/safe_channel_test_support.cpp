/*
 * Implements the helpers declared in the header. memory_link keeps one shared state for both
 * directions: an inbox, sink and closed flag per side, plus a break budget and capacity. Its two
 * end_transport objects and its own methods change that state under the library lock. Bytes sent
 * wait in the peer's inbox until deliver hands them to the peer's sink, and they count against the
 * budget as they do. memory_relay pairs two join calls through a waiting slot and runs a pump
 * thread that delivers random-sized chunks on its links until the destructor stops it.
 * recording_app records what a safe channel reports, manual_pair drives two safe channels by hand,
 * and the frame helpers wrap and unwrap channel-numbered packets.
 */
#include "safe_channel_test_support.h"

#include <algorithm>
#include <stdexcept>

#include "core/library_lock.h"
#include "core/packet.h"
#include "core/packet_frame.h"
#include "rpt/fragmenter.h"

namespace safe_test {

// Checks `done` before every sleep, so a condition that already holds returns true at once. The
// deadline is checked only after a false result, so `done` runs at least once even with a zero
// limit.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// ---- memory_link ----

struct memory_link::state {
    // inbox[i] holds bytes waiting for side i, so a send from side s appends to inbox[1 - s].
    std::string inbox[2];
    mirn::object<rptTransportSink> sink[2];
    bool closed[2] = {false, false};
    bool broken = false;
    // Bytes that may cross in both directions together before deliver breaks the link; `crossed`
    // counts them.
    std::size_t budget = unlimited;
    std::size_t capacity = unlimited;
    std::size_t crossed = 0;
    bool ready_owed[2] = {false, false};  // a side's send found the peer's buffer full
    bool break_unheard[2] = {false, false};  // broken before the side had a sink

    // Closes both ends; their sinks hear `broken`, and an end that has no sink
    // yet tells the one it gets. Library lock held.
    void break_all() {
        broken = true;
        for (int side = 0; side < 2; ++side) {
            if (closed[side]) continue;
            closed[side] = true;
            inbox[side].clear();
            // The sink is moved out, so the slot is already empty while broken() runs.
            mirn::object<rptTransportSink> s = std::move(sink[side]);
            if (s) {
                s->broken();
            } else {
                // Recorded so that a later set_sink on this side still passes on the break.
                break_unheard[side] = true;
            }
        }
    }
};

class memory_link::end_transport : public rptTransport {
public:
    end_transport(std::shared_ptr<state> s, int side) : state_(std::move(s)), side_(side) {}

    // Appends to the peer's inbox. The sender's own sink gets ready() at once unless the peer's
    // inbox is now over capacity; then ready is owed until deliver drains it. Example: with
    // capacity 10 and 8 bytes waiting, a 5-byte send makes 13, so ready is owed.
    void send(const std::string& data) override {
        mirn::library_guard guard;
        if (state_->closed[side_] || state_->broken) MIRN_THROW_LOCATION("memory_link::send");
        state_->inbox[1 - side_] += data;
        if (state_->inbox[1 - side_].size() > state_->capacity) {
            state_->ready_owed[side_] = true;
        } else if (mirn::object<rptTransportSink> s = state_->sink[side_]) {
            s->ready();
        }
    }

    // Only this side is closed. The peer keeps its sink, so deliver still hands it the remaining
    // inbox and reports broken once that inbox is empty.
    void close() override {
        mirn::library_guard guard;
        if (state_->closed[side_]) return;
        state_->closed[side_] = true;
        state_->sink[side_].reset();
        // The other side reads what is already on its way, then sees the end.
        state_->broken = true;
    }

    // On an open side the sink is stored, and a null sink leaves deliver moving nothing. On a
    // closed side the sink is not kept, and it hears broken only if the break came while the side
    // had no sink.
    void set_sink(mirn::object<rptTransportSink> sink) override {
        mirn::library_guard guard;
        if (!state_->closed[side_]) {
            state_->sink[side_] = std::move(sink);
        } else if (state_->break_unheard[side_] && sink) {
            // A transport that broke before anyone listened still owes its
            // user the news, or the user would wait on it for ever.
            state_->break_unheard[side_] = false;
            sink->broken();
        }
    }

private:
    std::shared_ptr<state> state_;
    const int side_;
};

memory_link::memory_link(std::size_t budget, std::size_t capacity)
    : state_(std::make_shared<state>()) {
    state_->budget = budget;
    state_->capacity = capacity;
}

// Each call makes a new end_transport on the shared state, so two objects for one side share that
// side's sink and flags.
mirn::object<rptTransport> memory_link::end(int side) {
    return mirn::object<rptTransport>(new end_transport(state_, side));
}

// n is the smallest of `maximum`, the bytes waiting and the budget left. Example: budget 100,
// crossed 90, 40 waiting and maximum 16 give n = 10. Those 10 bytes arrive, then crossed reaches
// 100 and break_all runs.
std::size_t memory_link::deliver(int side, std::size_t maximum) {
    mirn::library_guard guard;
    state& s = *state_;
    // With no sink the bytes stay waiting and count against nothing.
    if (s.closed[side] || !s.sink[side]) return 0;
    std::size_t n = std::min({maximum, s.inbox[side].size(), s.budget - s.crossed});
    // A spent budget breaks the link on the first delivery to a listening side, even with nothing
    // waiting, so a budget of 0 breaks on the first call.
    if (n == 0 && s.crossed >= s.budget) {
        s.break_all();
        return 0;
    }
    if (n == 0 && s.broken) {
        // The other end closed and everything before its close was read.
        s.closed[side] = true;
        mirn::object<rptTransportSink> sink = std::move(s.sink[side]);
        sink->broken();
        return 0;
    }
    if (n == 0) return 0;
    std::string chunk = s.inbox[side].substr(0, n);
    s.inbox[side].erase(0, n);
    s.crossed += n;
    mirn::object<rptTransportSink> sink = s.sink[side];
    sink->received(chunk);
    // The budget is checked after received(), so the bytes that used it up still arrive before the
    // break.
    if (s.crossed >= s.budget) {
        s.break_all();
    } else if (s.ready_owed[1 - side] && s.inbox[side].size() <= s.capacity) {
        s.ready_owed[1 - side] = false;
        if (mirn::object<rptTransportSink> sender = s.sink[1 - side]) sender->ready();
    }
    return n;
}

// Empties the inbox without touching `crossed` or any sink.
std::string memory_link::take(int side) {
    mirn::library_guard guard;
    return std::exchange(state_->inbox[side], std::string());
}

// Bypasses the budget and capacity checks. The bytes arrive only when deliver next runs for that
// side.
void memory_link::inject(int side, const std::string& bytes) {
    mirn::library_guard guard;
    state_->inbox[side] += bytes;
}

std::size_t memory_link::waiting(int side) const {
    mirn::library_guard guard;
    return state_->inbox[side].size();
}

void memory_link::break_now() {
    mirn::library_guard guard;
    state_->break_all();
}

// True only once both sides are closed. A close from one side sets `broken` but leaves the peer
// open until its deliver reports the end.
bool memory_link::broken() const {
    mirn::library_guard guard;
    return state_->broken && state_->closed[0] && state_->closed[1];
}

bool memory_link::closed(int side) const {
    mirn::library_guard guard;
    return state_->closed[side];
}

// ---- memory_relay ----

memory_relay::memory_relay(std::uint64_t seed) : random_(seed), pump_([this] { pump(); }) {}

// Stops the pump and joins it before breaking the links, so no delivery runs while they break.
memory_relay::~memory_relay() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    pump_.join();
    for (auto& link : links_) link->break_now();
}

void memory_relay::set_break_budget(std::size_t low, std::size_t high) {
    std::lock_guard guard(lock_);
    budget_low_ = low;
    budget_high_ = high;
}

// Called from join with lock_ held. In small_budget_percent_ of draws the budget is below 300, and
// a tenth of those are 0 outright. Otherwise the budget is uniform in [low, high]; for example,
// low 1000 and high 2000 give 1000 + r % 1001.
std::size_t memory_relay::draw_budget() {
    if (budget_low_ == memory_link::unlimited) return memory_link::unlimited;
    if (static_cast<int>(random_() % 100) < small_budget_percent_) {
        // Some small budgets are 0: the link breaks as soon as one end listens,
        // possibly before the other end has a sink.
        return random_() % 10 == 0 ? 0 : random_() % 300;
    }
    return budget_low_ + random_() % (budget_high_ - budget_low_ + 1);
}

// The second caller builds the link, gives the first caller's slot the other end and wakes it. The
// first caller waits up to `wait` for its slot to fill.
mirn::object<rptTransport> memory_relay::join(int side, std::chrono::milliseconds wait) {
    std::unique_lock guard(lock_);
    const int other = 1 - side;
    if (waiting_[other]) {
        auto link = std::make_shared<memory_link>(draw_budget(), 256 * 1024);
        links_.push_back(link);
        ++links_made_;
        waiting_[other]->end = link->end(other);
        waiting_[other]->filled = true;
        // Clearing the slot makes the next join on either side start a new pairing.
        waiting_[other].reset();
        joined_.notify_all();
        return link->end(side);
    }
    auto mine = std::make_shared<slot>();
    waiting_[side] = mine;
    joined_.wait_for(guard, wait, [&] { return mine->filled; });
    if (!mine->filled) {
        // The slot is cleared only if it is still this caller's, so a slot left by a later join on
        // the same side stays.
        if (waiting_[side] == mine) waiting_[side].reset();
        throw std::runtime_error("no peer joined the relay");
    }
    return mine->end;
}

// The newest link is the last in links_.
void memory_relay::break_current() {
    std::lock_guard guard(lock_);
    if (!links_.empty()) links_.back()->break_now();
}

int memory_relay::links_made() const {
    std::lock_guard guard(lock_);
    return links_made_;
}

int memory_relay::links_broken() const {
    std::lock_guard guard(lock_);
    return links_broken_;
}

// Each round drops broken links, except the newest, and counts them. It then delivers on a copy of
// the list outside lock_, so sink callbacks run without lock_ held.
void memory_relay::pump() {
    // Chunk sizes come from a fixed seed of their own, independent of the relay's seed.
    std::mt19937 chunks(7);
    for (;;) {
        std::vector<std::shared_ptr<memory_link>> links;
        {
            std::lock_guard guard(lock_);
            if (stopping_) return;
            for (auto it = links_.begin(); it != links_.end();) {
                // The newest link stays even when broken, so break_current still finds it.
                if ((*it)->broken() && it + 1 != links_.end()) {
                    ++links_broken_;
                    it = links_.erase(it);
                } else {
                    ++it;
                }
            }
            links = links_;
        }
        std::size_t moved = 0;
        for (auto& link : links) {
            // Each side gets a chunk of 1 to 16384 bytes per round.
            for (int side = 0; side < 2; ++side) moved += link->deliver(side, 1 + chunks() % 16384);
        }
        if (moved == 0) std::this_thread::sleep_for(100us);
    }
}

// ---- factories ----

mirn::object<rptChannel> channel_over(mirn::object<rptTransport> end,
                                      mirn::object<rptChannelSink> sink) {
    // Sets the channel as the transport's sink before attaching it. A memory_link end that broke
    // before it had a sink reports broken to the channel at this point.
    mirn::object<rptChannel> channel(new rptChannel(std::move(sink)));
    end->set_sink(channel);
    channel->attach(end);
    return channel;
}

mirn::object<rptChannel> channel_on(memory_link& link, int side, mirn::object<rptChannelSink> sink) {
    return channel_over(link.end(side), std::move(sink));
}

// join throws runtime_error when no peer joins within its default wait.
mirn::object<rptChannel> relay_factory::get_channel(mirn::object<rptChannelSink> sink) {
    return channel_over(relay_.join(side_), std::move(sink));
}

mirn::object<rptChannel> failing_factory::get_channel(mirn::object<rptChannelSink>) {
    if (cancel_) MIRN_THROW_NAMED(cancel_connect, "failing_factory::get_channel");
    throw std::runtime_error("connection refused");
}

// ---- recording_app ----

void recording_app::raw_received(const std::string& data) {
    std::lock_guard guard(lock_);
    raw_ += data;
}

void recording_app::packet_received(int channel, const std::string& data) {
    std::lock_guard guard(lock_);
    packets_.push_back({channel, data});
}

// The status is recorded under lock_, but reconnect is called after lock_ is released, so a
// reconnect that reports a status back here does not lock the mutex twice. Only "broken" and
// "connect_failed" trigger it.
void recording_app::channel_status(const std::string& status) {
    rptSafeChannel* target = nullptr;
    {
        std::lock_guard guard(lock_);
        statuses_.push_back(status);
        if (status == "broken" || status == "connect_failed") target = reconnect_target_;
    }
    if (target) target->reconnect();
}

std::vector<received_packet> recording_app::packets() const {
    std::lock_guard guard(lock_);
    return packets_;
}

std::vector<received_packet> recording_app::packets_on(int channel) const {
    std::lock_guard guard(lock_);
    std::vector<received_packet> on;
    for (const auto& p : packets_) {
        if (p.channel == channel) on.push_back(p);
    }
    return on;
}

std::vector<std::string> recording_app::statuses() const {
    std::lock_guard guard(lock_);
    return statuses_;
}

int recording_app::status_count(const std::string& status) const {
    std::lock_guard guard(lock_);
    return static_cast<int>(std::count(statuses_.begin(), statuses_.end(), status));
}

std::string recording_app::raw() const {
    std::lock_guard guard(lock_);
    return raw_;
}

// Each safe channel uses control_channel and has its own app as sink.
side make_side() {
    side s;
    s.app = mirn::object<recording_app>(new recording_app);
    s.channel = mirn::object<rptSafeChannel>(new rptSafeChannel(control_channel, s.app));
    return s;
}

// ---- manual_pair ----

manual_pair::manual_pair() {
    client.channel->prepare(true, init_channel, "version 3.0.4");
    desk.channel->prepare(false, init_channel, "");
}

manual_pair::~manual_pair() {
    // Closing the transports breaks the cycles between channels and safe channels.
    if (link) link->break_now();
}

// The old link is broken first, so the old channels hear broken before the new ones attach.
void manual_pair::connect(std::size_t budget) {
    if (link) link->break_now();
    link = std::make_shared<memory_link>(budget);
    desk.channel->attach_channel(channel_on(*link, 1, desk.channel));
    client.channel->attach_channel(channel_on(*link, 0, client.channel));
}

void manual_pair::settle() {
    for (;;) {
        client.channel->send_pending();
        desk.channel->send_pending();
        // `+` runs both deliver calls every round. The loop ends only after a round in which both
        // sides sent pending data and no byte moved.
        if (link->deliver(0) + link->deliver(1) == 0) return;
    }
}

// ---- frames ----

std::vector<received_packet> split_frames(const std::string& bytes) {
    std::vector<received_packet> frames;
    std::string rest = bytes;
    while (auto payload = mirn::try_depacketize(rest)) {
        const int channel = mirn::pop<std::int32_t>(*payload);
        frames.push_back({channel, *payload});
    }
    return frames;
}

// Pushes the channel number that split_frames pops back off.
std::string frame(int channel, const std::string& payload) {
    mirn::packet p = payload;
    mirn::push(p, static_cast<std::int32_t>(channel));
    return mirn::packetize(p);
}

std::string with_trailer(const std::string& piece, int flag) {
    std::string p = piece;
    rpt::append_trailer(p, static_cast<rpt::fragment_flag>(flag));
    return p;
}

}  // namespace safe_test
