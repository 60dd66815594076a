// Soak over loopback TCP: each transport is an rptSocket on a fresh loopback
// connection, and a break shuts both sockets down wherever the bytes happen
// to be.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>

#include "rpt/channel.h"
#include "rpt/rpt_socket.h"
#include "safe_channel_soak_support.h"
#include "safe_channel_test_support.h"
#include "socket_test_support.h"

namespace {

using namespace safe_test;

// Pairs the two sides' factories over loopback TCP: once both have asked, a
// new connection is made through a listener on a kernel-chosen port and each
// side gets one end. A side that asks again has left its connection, so that
// connection is shut down, as the relay server ends the old stream of a side
// that rejoins.
class socket_relay {
public:
    socket_relay() : listener_(socket_test::listening_socket()) {}
    ~socket_relay() { break_current(); }

    // The end of a new connection for `side`; waits up to 5 s for the other side.
    mirn::object<mirn::socket> join(int side) {
        std::unique_lock guard(lock_);
        shut_down_current();
        const int other = 1 - side;
        if (waiting_[other]) {
            socket_test::connection c = socket_test::connect_through(listener_);
            current_[0] = c.client;
            current_[1] = c.server;
            ++links_made_;
            waiting_[other]->end = current_[other];
            waiting_[other].reset();
            joined_.notify_all();
            return current_[side];
        }
        auto mine = std::make_shared<slot>();
        waiting_[side] = mine;
        joined_.wait_for(guard, std::chrono::seconds(5), [&] { return bool(mine->end); });
        if (!mine->end) {
            if (waiting_[side] == mine) waiting_[side].reset();
            throw std::runtime_error("no peer joined the relay");
        }
        return mine->end;
    }

    // Shuts both ends of the current connection down: what is in flight is
    // lost and both transports see the connection end.
    void break_current() {
        std::lock_guard guard(lock_);
        shut_down_current();
    }

    int links_made() const {
        std::lock_guard guard(lock_);
        return links_made_;
    }

private:
    struct slot {
        mirn::object<mirn::socket> end;
    };

    void shut_down_current() {
        for (auto& end : current_) {
            if (end) ::shutdown(end->handle(), SHUT_RDWR);
            end.reset();
        }
    }

    mirn::object<mirn::socket> listener_;
    mutable std::mutex lock_;
    std::condition_variable joined_;
    std::shared_ptr<slot> waiting_[2];
    mirn::object<mirn::socket> current_[2];  // the connection in use, both ends
    int links_made_ = 0;
};

// Gives each new rptChannel an rptSocket on a relay connection; the socket
// reports to the channel from its first byte on.
class socket_factory : public rptChannelFactory {
public:
    socket_factory(socket_relay& relay, int side) : relay_(relay), side_(side) {}

    mirn::object<rptChannel> get_channel(mirn::object<rptChannelSink> sink) override {
        mirn::object<mirn::socket> end = relay_.join(side_);
        mirn::object<rptChannel> channel(new rptChannel(std::move(sink)));
        mirn::object<rptSocket> transport(new rptSocket);
        transport->start(channel, end);
        channel->attach(transport);
        return channel;
    }

private:
    socket_relay& relay_;
    const int side_;
};

class socket_network : public soak_network {
public:
    explicit socket_network(std::uint64_t seed) : random_(seed) {}

    mirn::object<rptChannelFactory> factory(int side) override {
        return mirn::object<rptChannelFactory>(new socket_factory(relay_, side));
    }
    int links_made() const override { return relay_.links_made(); }
    // Breaks after about one round in three, at whatever byte the link is.
    void after_round() override {
        if (random_() % 3 == 0) relay_.break_current();
    }
    void calm_down() override { relay_.break_current(); }

private:
    socket_relay relay_;
    std::mt19937_64 random_;  // only the soak's own thread calls after_round
};

TEST(SafeChannelSocketSoak, NothingLostDuplicatedOrReorderedAcrossClosedSockets) {
    const std::uint64_t seed = soak_seed();
    socket_network network(seed);
    run_soak(network, seed, soak_breaks(30));
}

}  // namespace
