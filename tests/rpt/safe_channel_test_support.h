#pragma once
// Helpers of the safe channel tests: in-memory transports joined in pairs
// that can be broken at any byte, a relay that pairs the two sides' factories
// the way the relay server joins two streams, an application sink that
// records what it is told, and frame helpers.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/object.h"
#include "rpt/channel.h"
#include "rpt/safe_channel.h"
#include "rpt/safe_channel_sink.h"
#include "rpt/transport.h"

namespace safe_test {

using namespace std::chrono_literals;

constexpr int control_channel = -2;
constexpr int init_channel = -1;

// Long enough for a loaded machine; a passing test never waits for it.
constexpr auto deadline = 30s;

// Polls `done` until it holds or the deadline passes; returns its last value.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = deadline);

// Two transports joined back to back. Bytes sent on one side wait until they
// are delivered to the other side's sink (by `deliver`, or by a relay's pump
// thread). All state is guarded by the library lock, as in real transports.
class memory_link {
public:
    static constexpr std::size_t unlimited = static_cast<std::size_t>(-1);

    // `budget`: how many bytes may cross (both directions together) before the
    // link breaks in the middle of whatever it is carrying. `capacity`: how
    // many bytes may wait for a side before its peer's sends stop reporting
    // `ready` (which follows once the side has read below it), as a socket
    // buffer does.
    explicit memory_link(std::size_t budget = unlimited, std::size_t capacity = unlimited);

    // The transport of side 0 or 1.
    mirn::object<rptTransport> end(int side);

    // Moves up to `maximum` bytes waiting for `side` to its sink; returns how
    // many moved. Nothing moves while the side has no sink.
    std::size_t deliver(int side, std::size_t maximum = unlimited);
    // Bytes waiting for `side`, taken away without delivering them.
    std::string take(int side);
    // Puts bytes in front of `side`'s sink as if the other side had sent them.
    void inject(int side, const std::string& bytes);
    std::size_t waiting(int side) const;

    // Breaks the link: what is in flight is lost, both sinks get `broken`.
    void break_now();
    bool broken() const;
    // Whether `side`'s transport was closed (by its user or by the break).
    bool closed(int side) const;

private:
    struct state;
    class end_transport;
    std::shared_ptr<state> state_;
};

// Pairs the factories of two sides: each `join` waits for the other side's
// and both get the ends of one new memory_link. A pump thread carries the
// bytes in random chunks; links can be given random break budgets.
class memory_relay {
public:
    explicit memory_relay(std::uint64_t seed);
    ~memory_relay();

    // Budgets of new links are drawn from [low, high]; `unlimited` turns breaks off.
    void set_break_budget(std::size_t low, std::size_t high);
    void set_small_budget_share(int percent) { small_budget_percent_ = percent; }
    mirn::object<rptTransport> join(int side, std::chrono::milliseconds wait = 5s);
    // Breaks the link in use.
    void break_current();

    int links_made() const;
    int links_broken() const;

private:
    void pump();
    std::size_t draw_budget();

    mutable std::mutex lock_;
    std::condition_variable joined_;
    struct slot {
        mirn::object<rptTransport> end;
        bool filled = false;
    };
    std::shared_ptr<slot> waiting_[2];
    std::vector<std::shared_ptr<memory_link>> links_;
    std::mt19937_64 random_;
    std::size_t budget_low_ = memory_link::unlimited;
    std::size_t budget_high_ = memory_link::unlimited;
    int small_budget_percent_ = 0;
    int links_made_ = 0;
    int links_broken_ = 0;
    bool stopping_ = false;
    std::thread pump_;
};

// A factory that gets its transports from a relay.
class relay_factory : public rptChannelFactory {
public:
    relay_factory(memory_relay& relay, int side) : relay_(relay), side_(side) {}
    mirn::object<rptChannel> get_channel(mirn::object<rptChannelSink> sink) override;

private:
    memory_relay& relay_;
    const int side_;
};

// A factory that fails, or cancels, every time.
class failing_factory : public rptChannelFactory {
public:
    explicit failing_factory(bool cancel) : cancel_(cancel) {}
    mirn::object<rptChannel> get_channel(mirn::object<rptChannelSink> sink) override;

private:
    const bool cancel_;
};

// Builds an rptChannel with `sink` as its sink on the transport `end`.
mirn::object<rptChannel> channel_over(mirn::object<rptTransport> end,
                                      mirn::object<rptChannelSink> sink);
// Builds an rptChannel on one end of `link` with `sink` as its sink.
mirn::object<rptChannel> channel_on(memory_link& link, int side, mirn::object<rptChannelSink> sink);

struct received_packet {
    int channel = 0;
    std::string bytes;
    friend bool operator==(const received_packet&, const received_packet&) = default;
};

// Records what the safe channel tells the application; can call reconnect()
// whenever a transport is lost or could not be had.
class recording_app : public rptSafeChannelSink {
public:
    void raw_received(const std::string& data) override;
    void packet_received(int channel, const std::string& data) override;
    void channel_status(const std::string& status) override;
    void ready() override {}

    void reconnect_on_loss(rptSafeChannel* channel) {
        std::lock_guard guard(lock_);
        reconnect_target_ = channel;
    }
    std::vector<received_packet> packets() const;
    std::vector<received_packet> packets_on(int channel) const;
    std::vector<std::string> statuses() const;
    int status_count(const std::string& status) const;
    std::string raw() const;

private:
    mutable std::mutex lock_;
    std::vector<received_packet> packets_;
    std::vector<std::string> statuses_;
    std::string raw_;
    rptSafeChannel* reconnect_target_ = nullptr;
};

// One safe channel with its recording application.
struct side {
    mirn::object<recording_app> app;
    mirn::object<rptSafeChannel> channel;
};
side make_side();

// A client and a desk driven by hand over memory links (no threads): each
// `connect` joins them with a fresh link.
struct manual_pair {
    side client = make_side();
    side desk = make_side();
    std::shared_ptr<memory_link> link;

    manual_pair();
    ~manual_pair();
    // A new link (client on side 0, desk on side 1) taken by both.
    void connect(std::size_t budget = memory_link::unlimited);
    // Delivers and sends until nothing moves.
    void settle();
};

// The frames in `bytes`: channel number and payload; a trailing partial frame
// is left out.
std::vector<received_packet> split_frames(const std::string& bytes);
// One frame as a peer would send it.
std::string frame(int channel, const std::string& payload);
// A piece with its fragment trailer.
std::string with_trailer(const std::string& piece, int flag);

}  // namespace safe_test
