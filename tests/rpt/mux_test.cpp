// rptSRMux and rptSRMux_packetizer over an in-memory transport: the opening,
// the answer, frames, sub-channels, the RPC link on sub-channel 0 and every
// way the connection breaks.
#include "rpt/mux.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "core/exception.h"
#include "rpt/mux_frame.h"
#include "rpt/mux_packetizer.h"
#include "mux_test_support.h"
#include "socket_test_support.h"

namespace {

using mux_test::event_recorder;
using mux_test::log_capture;
using mux_test::memory_transport;
using mux_test::rpc_recorder;
using strings = std::vector<std::string>;

// The answer the tests accept: status 200 plus a Protocol: QORMUX header. Each refused case
// changes one of these.
const std::string accepting_answer = "HTTP/1.0 200 OK\r\nProtocol: QORMUX\r\n\r\n";

// Builds the wire bytes of one sub-channel frame with the same mux_frame::append the code uses.
std::string frame(std::uint16_t sub_channel, const std::string& payload) {
    std::string bytes;
    mirn::mux_frame::append(bytes, sub_channel, payload, "test");
    return bytes;
}

struct mux_fixture {
    // The transport's sink is set before start, so the opening request is the first thing sent and
    // any answer reaches the mux. Sub-channels 1 and 2 are opened before any test delivers data.
    mux_fixture() {
        lower->set_sink(mux);
        mux->start(lower);
        channel_1 = mux->sub_channel_1(sink_1);
        channel_2 = mux->sub_channel_2(sink_2);
    }
    // Failing the transport and then draining delivers the break to the RPC layer before the
    // members go.
    ~mux_fixture() {
        lower->fail();
        drain();
    }
    // Runs the RPC layer's queued deliveries and incoming calls.
    void drain() {
        // Both queues are manual, so nothing reaches the RPC sink or a waiting call until this
        // runs. Packet deliveries are drained before the RPC handlers.
        if (packet) packet->delivery()->drain();
        if (rpc) rpc->handlers()->drain();
    }

    mirn::object<rpc_recorder> rpc_sink{new rpc_recorder};
    // Manual mode keeps RPC work on the test thread. packet and rpc below are taken from mux,
    // which is declared before them.
    mirn::object<rptSRMux> mux{new rptSRMux(rpc_sink, event_queue::mode::manual)};
    mirn::object<rptPacket> packet = mux->packet_layer();
    mirn::object<rpcWrapper> rpc = mux->rpc();
    mirn::object<memory_transport> lower{new memory_transport};
    mirn::object<event_recorder> sink_1{new event_recorder};
    mirn::object<event_recorder> sink_2{new event_recorder};
    mirn::object<rptTransport> channel_1;
    mirn::object<rptTransport> channel_2;
};

TEST(mux, opens_with_the_21_byte_request_and_frames_sub_channel_data) {
    mux_fixture f;
    // start sends exactly one chunk, the 21-byte opening, before any data.
    ASSERT_EQ(f.lower->sent().size(), 1u);
    EXPECT_EQ(f.lower->sent()[0], "QORMUX / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(f.lower->sent()[0].size(), 21u);
    // Each send is one write. The 2-byte payload gives an 8-byte frame and the empty payload a
    // 6-byte one, so each frame carries 6 bytes ahead of its payload.
    f.channel_1->send("hi");
    EXPECT_EQ(f.lower->sent().back(), std::string("\x00\x01\x00\x00\x00\x02\x68\x69", 8));
    f.channel_2->send("");
    EXPECT_EQ(f.lower->sent().back(), std::string("\x00\x02\x00\x00\x00\x00", 6));
}

TEST(mux, sends_rpc_calls_made_before_start_after_the_opening) {
    mirn::object<rptSRMux> mux(new rptSRMux({}, event_queue::mode::manual));
    const auto packet = mux->packet_layer();
    const auto rpc = mux->rpc();
    // The call is made before the mux has a transport and is held, as waiting_calls shows.
    auto result = std::async(std::launch::async, [&] { return rpc->call("ping"); });
    ASSERT_TRUE(socket_test::eventually([&] { return rpc->waiting_calls() == 1; }));
    mirn::object<memory_transport> lower(new memory_transport);
    lower->set_sink(mux);
    mux->start(lower);
    mux->start(lower);  // a second start does nothing
    EXPECT_EQ(lower->sent(), (strings{rptSRMux::opening, frame(0, "6\n1\nping")}));

    // The 13-byte answer packet "result 1\nPONG" (6 + 1 + 1 + 1 + 4) is split over two frames. The
    // packet layer joins them before the call returns.
    lower->deliver(accepting_answer + frame(0, "13\nresult 1\nPO") + frame(0, "NG"));
    packet->delivery()->drain();
    EXPECT_EQ(result.get(), "PONG");
    lower->fail();
    packet->delivery()->drain();
}

TEST(mux, start_without_a_transport_throws) {
    mirn::object<rptSRMux> mux(new rptSRMux({}));
    try {
        // An empty transport is refused with 20005 by start itself.
        mux->start({});
        FAIL() << "no exception";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20005);
        EXPECT_EQ(e.where(), "mirn::rptSRMux::start");
    }
    mux->break_connection();  // the RPC layer and its packet layer hold each other until then
}

TEST(mux, delivers_frames_that_arrive_with_the_answer_and_drops_unknown_sub_channels) {
    mux_fixture f;
    // The answer and four frames arrive in one chunk. Frames behind the answer are parsed at once,
    // and sub-channel 7 has no user, so its frame is dropped without a break. The empty payload on
    // sub-channel 2 is still delivered as an empty string.
    f.lower->deliver(accepting_answer + frame(1, "hi") + frame(7, "dropped") + frame(2, "") +
                     frame(1, "again"));
    // The answer has already been read, so this returns without waiting.
    EXPECT_NO_THROW(f.mux->wait_for_connection(1));
    EXPECT_TRUE(f.mux->accepted());
    EXPECT_EQ(f.sink_1->events(), (strings{"hi", "again"}));
    EXPECT_EQ(f.sink_2->events(), strings{""});
}

TEST(mux, delivers_a_frame_cut_into_single_bytes_once) {
    mux_fixture f;
    const std::string bytes = accepting_answer + frame(1, "whole frame");
    // One byte per delivery leaves both the answer and the frame partial across calls. The payload
    // is still delivered once, whole.
    for (const char byte : bytes) f.lower->deliver(std::string(1, byte));
    EXPECT_EQ(f.sink_1->events(), strings{"whole frame"});
}

TEST(mux, wait_for_connection_fails_on_a_refused_answer) {
    // A wrong status, a missing Protocol header or another protocol each count as answered but not
    // accepted.
    const strings refused{
        "HTTP/1.0 403 Forbidden\r\nProtocol: QORMUX\r\n\r\n",
        "HTTP/1.0 200 OK\r\n\r\n",
        "HTTP/1.0 200 OK\r\nProtocol: QORL\r\n\r\n",
        "HTTP/1.0 301 Moved\r\nProtocol: QORMUX\r\n\r\n",
    };
    for (const auto& answer : refused) {
        SCOPED_TRACE(answer);
        log_capture log;
        mux_fixture f;
        f.lower->deliver(answer);
        EXPECT_TRUE(f.mux->answered());
        EXPECT_FALSE(f.mux->accepted());
        EXPECT_THROW(f.mux->wait_for_connection(1), mirn::exception);
        EXPECT_TRUE(log.has({"SRMux", "response is FAILURE"}));
        EXPECT_EQ(f.lower->closes(), 0);  // closing is left to the caller
    }
}

TEST(mux, wait_for_connection_fails_without_an_answer) {
    mux_fixture f;
    // The status line alone, without the blank line that ends the answer, leaves the mux
    // unanswered. The wait therefore ends by its time-out with 20005.
    f.lower->deliver("HTTP/1.0 200 OK\r\n");
    try {
        f.mux->wait_for_connection(1);
        FAIL() << "no exception";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20005);
        EXPECT_EQ(e.where(), "mirn::rptSRMux::wait_for_connection");
    }
}

struct hostile_case {
    const char* name;
    std::string input;
    strings delivered_before;
    const char* reason;
};

TEST(mux, damaged_input_breaks_every_sub_channel_with_a_log_line) {
    // In every case a call is waiting, so the break must fail it. Frames before the damage are
    // still delivered, and each case closes the transport once, tells the RPC sink once, logs the
    // reason and leaves rpc() empty.
    const std::vector<hostile_case> cases{
        {"frame of 20,000,001 bytes", accepting_answer + frame(1, "ok") +
                                          std::string("\x00\x01\x01\x31\x2D\x01", 6),
         {"ok"}, "frame payload of 20000001 bytes, above the limit of 20000000"},
        {"garbage answer", "garbage\r\n\r\n", {}, "invalid HTTP"},
        {"answer without end", "HTTP/1.0 200 OK\r\n" + std::string(70000, 'x'), {}, "invalid HTTP"},
        {"rpc message without a line feed",
         accepting_answer + frame(0, "6\nresult") + frame(1, "after"), {"after"}, "23002"},
        {"damaged rpc framing", accepting_answer + frame(0, "x\n"), {}, "not a decimal number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_capture log;
        mux_fixture f;
        // The call runs on its own thread because it blocks until an answer or a break.
        auto call = std::async(std::launch::async, [&] { return f.rpc->call("w"); });
        ASSERT_TRUE(socket_test::eventually([&] { return f.rpc->waiting_calls() == 1; }));
        f.lower->deliver(c.input);
        // The RPC layer reads sub-channel 0 packets only while draining. In the line-feed case,
        // the frame "after" on sub-channel 1 is therefore delivered before the break.
        f.drain();
        f.drain();
        strings expected = c.delivered_before;
        expected.push_back(event_recorder::broken_mark);
        EXPECT_EQ(f.sink_1->events(), expected);
        EXPECT_EQ(f.sink_2->events(), strings{event_recorder::broken_mark});
        EXPECT_EQ(f.lower->closes(), 1);
        EXPECT_THROW(call.get(), mirn::exception);
        EXPECT_EQ(f.rpc_sink->broken_count(), 1);
        EXPECT_TRUE(log.has({c.reason}));
        // After a break the mux hands out no RPC link.
        EXPECT_FALSE(f.mux->rpc());
    }
}

TEST(mux, a_truncated_frame_is_never_delivered_and_the_break_reaches_everyone) {
    mux_fixture f;
    // frame("truncated") has 6 + 9 = 15 bytes. Its first 9 are the header and 3 payload bytes,
    // which stay buffered and never reach sink_1.
    f.lower->deliver(accepting_answer + frame(1, "complete") + frame(1, "truncated").substr(0, 9));
    f.lower->fail();
    f.drain();
    EXPECT_EQ(f.sink_1->events(), (strings{"complete", event_recorder::broken_mark}));
    EXPECT_EQ(f.rpc_sink->broken_count(), 1);
}

TEST(mux, closing_a_sub_channel_breaks_the_whole_multiplexer) {
    mux_fixture f;
    f.lower->deliver(accepting_answer);
    // A close on one sub-channel ends the transport, every sub-channel and the RPC link.
    f.channel_2->close();
    f.drain();
    EXPECT_EQ(f.sink_1->events(), strings{event_recorder::broken_mark});
    EXPECT_EQ(f.sink_2->events(), strings{event_recorder::broken_mark});
    EXPECT_EQ(f.lower->closes(), 1);
    EXPECT_EQ(f.rpc_sink->broken_count(), 1);
    // A broken mux refuses new sub-channels.
    EXPECT_THROW(f.mux->sub_channel_1(f.sink_1), mirn::exception);
}

TEST(mux, passes_ready_to_every_sub_channel) {
    mux_fixture f;
    f.mux->ready();
    EXPECT_EQ(f.sink_1->events(), strings{event_recorder::ready_mark});
    EXPECT_EQ(f.sink_2->events(), strings{event_recorder::ready_mark});
}

TEST(mux_packetizer, rejects_bad_sub_channels_and_a_missing_connection) {
    mirn::object<rptSRMux> mux(new rptSRMux({}));
    mirn::object<rptTransport> lower(new memory_transport);
    // -1 and 65536 lie one past each end of the accepted range 0 to 65535.
    for (const int number : {-1, 65536}) {
        EXPECT_THROW(rptSRMux_packetizer(mux, number, lower), mirn::exception);
    }
    // A missing lower transport is refused too.
    EXPECT_THROW(rptSRMux_packetizer(mux, 1, {}), mirn::exception);
    rptSRMux_packetizer highest(mux, 65535, lower);
    // The packetizer writes straight to lower, and a 1-byte payload makes a 7-byte frame.
    highest.send("z");
    EXPECT_EQ(static_cast<memory_transport&>(*lower).sent(),
              strings{std::string("\xFF\xFF\x00\x00\x00\x01z", 7)});
    // One byte over mux_frame::max_payload is refused by send.
    EXPECT_THROW(highest.send(std::string(mirn::mux_frame::max_payload + 1, 'x')),
                 mirn::exception);
    // Breaks the mux so that its RPC layer and packet layer let go of each other, as in
    // start_without_a_transport.
    mux->break_connection();
}

}  // namespace
