// The multiplexer over real loopback sockets against an in-process relay end
// built from the same library: the opening, RPC calls both ways, keep-alives,
// a time-out, sub-channel data and a break of the connection.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/semaphore.h"
#include "rpt/mux.h"
#include "rpt/mux_peer.h"
#include "rpt/rpt_socket.h"
#include "mux_test_support.h"
#include "socket_test_support.h"

namespace {

using mux_test::event_recorder;
using mux_test::rpc_recorder;

// Echoes like rpc_recorder, but holds a request "stall" until released.
class stalling_sink : public rpc_recorder {
public:
    ~stalling_sink() override = default;
    // Only the request "stall" blocks, on released.wait(), until something posts released. Every
    // other request goes straight to the echoing base, so a test can hold one call open on the
    // relay's side.
    void handle(std::string& result, const std::string& request) override {
        if (request == "stall") released.wait();
        rpc_recorder::handle(result, request);
    }
    mirn::semaphore released{1, 0};
};

// The relay's end: the peer on one socket, serving RPC on sub-channel 0.
struct relay_end {
    // Wires both directions before any data can flow. The socket reports to the peer and the peer
    // sends through the socket. Sub-channel 0 carries the rptPacket framing, whose packets go to
    // the rpcWrapper through set_sink.
    explicit relay_end(mirn::object<mirn::socket> socket) {
        connection->start(peer, std::move(socket));
        peer->start(connection);
        packet->set_sink(rpc);
        packet->attach(peer->sub_channel(0, packet));
    }
    void close() { peer->close(); }

    // Members are built in declaration order, so sink and packet already exist when rpc is made
    // from them.
    mirn::object<stalling_sink> sink{new stalling_sink};
    mirn::object<rptSRMux_peer> peer{new rptSRMux_peer};
    mirn::object<rptSocket> connection{new rptSocket};
    mirn::object<rptPacket> packet{new rptPacket};
    mirn::object<rpcWrapper> rpc{new rpcWrapper(packet, sink)};
};

struct loopback : ::testing::Test {
    // sockets is declared before relay, so its server end is filled in before relay takes it. The
    // client side is then started the same way, and the constructor waits up to a time-out of 5
    // for the relay's answer.
    loopback() : sockets(socket_test::loopback_connection()), relay(std::move(sockets.server)) {
        client_connection->start(mux, std::move(sockets.client));
        mux->start(client_connection);
        mux->wait_for_connection(5);
    }
    // Breaks the client first and then closes the relay. Posting released last lets a relay
    // handler still blocked on "stall" return before the members are destroyed.
    ~loopback() override {
        mux->break_connection();
        relay.close();
        relay.sink->released.post();
    }

    socket_test::connection sockets;  // handed over: closing a connection closes its socket
    relay_end relay;
    mirn::object<rpc_recorder> client_sink{new rpc_recorder};
    mirn::object<rptSRMux> mux{new rptSRMux(client_sink)};
    mirn::object<rptSocket> client_connection{new rptSocket};
};

// Four threads share one rpcWrapper with 50 calls each, so the relay's sink must count 4 × 50 =
// 200 handled requests. A wrong echo throws with the request as its message, and get() rethrows it
// on the test thread.
TEST_F(loopback, rpc_calls_go_both_ways_from_concurrent_callers) {
    EXPECT_TRUE(relay.peer->opened());
    const auto rpc = mux->rpc();
    std::vector<std::future<void>> callers;
    for (int caller = 0; caller < 4; ++caller) {
        callers.push_back(std::async(std::launch::async, [rpc, caller] {
            for (int i = 0; i < 50; ++i) {
                const std::string request = std::to_string(caller) + "/" + std::to_string(i);
                if (rpc->call(request, nullptr, 10) != "echo:" + request) throw std::logic_error(request);
            }
        }));
    }
    for (auto& caller : callers) EXPECT_NO_THROW(caller.get());
    EXPECT_EQ(relay.sink->handled(), 200);

    // The relay calls the other way, and the client's sink answers and counts exactly that one
    // call.
    EXPECT_EQ(relay.rpc->call("from the relay", nullptr, 10), "echo:from the relay");
    EXPECT_EQ(client_sink->handled(), 1);
}

// A keep-alive reaches the far sink as an answer to call number 0 and goes to unexpected_answer
// rather than handle.
TEST_F(loopback, keep_alives_reach_the_other_side_as_unexpected_answers) {
    mux->rpc()->keep_alive();
    // Waits because the keep-alive crosses the sockets asynchronously.
    ASSERT_TRUE(socket_test::eventually([&] { return !relay.sink->unexpected().empty(); }));
    EXPECT_EQ(relay.sink->unexpected(), std::vector<int>{0});
    relay.rpc->keep_alive();
    ASSERT_TRUE(socket_test::eventually([&] { return !client_sink->unexpected().empty(); }));
    EXPECT_EQ(client_sink->unexpected(), std::vector<int>{0});
}

TEST_F(loopback, a_call_times_out_while_the_link_keeps_working) {
    const auto rpc = mux->rpc();
    int number = 0;
    try {
        // The relay holds "stall", so the call ends by its time-out with 20005. Before that it
        // writes the call's number into number.
        rpc->call("stall", &number, 1);
        FAIL() << "no time-out";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20005);
    }
    // Releasing the stall lets the relay's late answer arrive, and the client sink reports it as
    // unexpected under the same number. A fresh call afterwards shows the link still works.
    relay.sink->released.post();
    ASSERT_TRUE(socket_test::eventually([&] { return !client_sink->unexpected().empty(); }));
    EXPECT_EQ(client_sink->unexpected(), std::vector<int>{number});
    EXPECT_EQ(rpc->call("after", nullptr, 10), "echo:after");
}

TEST_F(loopback, sub_channel_data_arrives_and_a_break_reaches_every_user) {
    mirn::object<event_recorder> relay_side(new event_recorder);
    // Sub-channel 1 is opened on both ends before any data is sent, so neither message meets an
    // unknown sub-channel.
    const auto relay_channel = relay.peer->sub_channel(1, relay_side);
    mirn::object<event_recorder> client_side(new event_recorder);
    const auto channel = mux->sub_channel_1(client_side);
    channel->send("to the relay");
    relay_channel->send("to the client");
    // The relay sink must count exactly the one data event. The client sink may also get ready
    // marks, so it is checked through events_but_ready.
    ASSERT_TRUE(socket_test::eventually([&] { return relay_side->count() == 1; }));
    ASSERT_TRUE(
        socket_test::eventually([&] { return client_side->events_but_ready().size() == 1; }));
    EXPECT_EQ(relay_side->events(), std::vector<std::string>{"to the relay"});

    const auto rpc = mux->rpc();
    // The stalled call stays waiting in the client's rpcWrapper, so the break has to fail it.
    auto waiting = std::async(std::launch::async, [rpc] { return rpc->call("stall"); });
    ASSERT_TRUE(socket_test::eventually([&] { return rpc->waiting_calls() == 1; }));
    // Closing the relay breaks the connection. The waiting call throws, the client sink is told
    // once, and the client's sub-channel ends with its data followed by the broken mark.
    relay.close();
    EXPECT_THROW(waiting.get(), mirn::exception);
    ASSERT_TRUE(socket_test::eventually([&] { return client_sink->broken_count() == 1; }));
    EXPECT_EQ(client_side->events_but_ready(),
              (std::vector<std::string>{"to the client", event_recorder::broken_mark}));
}

}  // namespace
