// The control connection end to end over loopback TCP: the program's
// multiplexer against an in-process relay built from the same library. One
// connection carries, in turn, the opening, control calls both ways with
// keep-alives and a time-out, named messages, a redirected and an accepted
// session handshake, and downloads that complete, overrun, are cancelled and
// are cut by a broken connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "core/object.h"
#include "core/packet.h"
#include "rpt/event_thread.h"
#include "rpt/message_transport.h"
#include "rpt/mux.h"
#include "rpt/mux_peer.h"
#include "rpt/packet_transport.h"
#include "rpt/rpc_wrapper.h"
#include "rpt/rpt_socket.h"
#include "rpt/session_handshake.h"
#include "rpt/session_request.h"
#include "rpt/session_verdict.h"
#include "tests/rpt/in_process_relay.h"
#include "tests/rpt/recording_transport.h"
#include "tests/rpt/socket_test_support.h"

namespace {

using namespace relay_test;
using socket_test::eventually;

constexpr const char* session_id = "7:42 a";
constexpr const char* session_key = "s3cret key";

// The relay's end: the multiplexer peer on the server socket with a handler
// per sub-channel.
struct relay_end {
    mirn::object<rptSocket> socket{new rptSocket};
    mirn::object<rptSRMux_peer> peer{new rptSRMux_peer};
    mirn::object<rptPacket> packets{new rptPacket};
    mirn::object<rpc_answerer> calls{new rpc_answerer("relay")};
    mirn::object<rpcWrapper> rpc{new rpcWrapper(packets, calls)};
    mirn::object<session_handler> sessions{new session_handler(session_id, session_key)};
    mirn::object<message_recorder> message_sink{new message_recorder};
    mirn::object<rptMsg> messages{new rptMsg(message_sink, true)};
    mirn::object<download_server> downloads{new download_server};

    explicit relay_end(mirn::object<mirn::socket> connection) {
        packets->set_sink(rpc);
        packets->attach(peer->sub_channel(0, packets));
        sessions->attach(peer->sub_channel(1, sessions));
        messages->attach(peer->sub_channel(2, messages));
        downloads->attach(peer->sub_channel(3, downloads));
        peer->start(socket);
        socket->start(peer, connection);
    }
    ~relay_end() {
        peer->close();
        messages->close();
    }
};

// The program's end: the multiplexer on the client socket.
struct program_end {
    mirn::object<rptSocket> socket{new rptSocket};
    mirn::object<rpc_answerer> calls{new rpc_answerer("program")};
    mirn::object<rptSRMux> mux{new rptSRMux(calls)};
    mirn::object<message_recorder> message_sink{new message_recorder};
    mirn::object<rptMsg> messages{new rptMsg(message_sink, true)};

    explicit program_end(mirn::object<mirn::socket> connection) {
        socket->start(mux, connection);
        mux->start(socket);
        messages->attach(mux->sub_channel_2(messages));
    }
    ~program_end() {
        mux->break_connection();
        messages->close();
    }
};

int call_error_code(rpcWrapper& rpc, const std::string& request, int timeout_seconds) {
    try {
        rpc.call(request, nullptr, timeout_seconds);
    } catch (const mirn::exception& e) {
        return e.code();
    }
    return 0;
}

bool has_event(const download_recorder& recorder, const std::string& event) {
    for (const auto& e : recorder.events()) {
        if (e == event) return true;
    }
    return false;
}

void drive_one_connection(std::vector<mirn::object<event_queue>>& queues) {
    auto connection = socket_test::loopback_connection();
    relay_end relay(connection.server);
    program_end program(connection.client);
    connection = {};
    queues = {relay.packets->delivery(), relay.rpc->handlers(),
              program.mux->packet_layer()->delivery(), program.mux->rpc()->handlers()};

    // Opening.
    program.mux->wait_for_connection(5);
    EXPECT_TRUE(program.mux->accepted());

    // Control calls both ways, keep-alives, a time-out that leaves the link usable.
    const auto rpc = program.mux->rpc();
    EXPECT_EQ(rpc->call("ping", nullptr, 10), "relay:ping");
    EXPECT_EQ(relay.rpc->call("hello", nullptr, 10), "program:hello");
    rpc->keep_alive();
    relay.rpc->keep_alive();
    EXPECT_TRUE(eventually([&] { return relay.calls->keep_alives() == 1; }));
    EXPECT_TRUE(eventually([&] { return program.calls->keep_alives() == 1; }));
    EXPECT_EQ(call_error_code(*rpc, "slow", 1), 20005);
    EXPECT_EQ(rpc->call("after", nullptr, 10), "relay:after");

    // Named messages on sub-channel 2.
    mirn::packet id;
    mirn::push(id, std::string("desk-1"));
    program.messages->send("id", id);
    mirn::packet note;
    mirn::push(note, std::string("hi"));
    relay.messages->send("message", note);
    EXPECT_TRUE(eventually(
        [&] { return relay.message_sink->messages() == std::vector<std::string>{"id:desk-1"}; }));
    EXPECT_TRUE(eventually(
        [&] { return program.message_sink->messages() == std::vector<std::string>{"message:hi"}; }));

    // A handshake by port that the relay redirects.
    mirn::object<transport_test::recording_sink> redirected_sink(
        new transport_test::recording_sink);
    mirn::object<rptSession> redirected(new rptSession(redirected_sink, false));
    redirected->start(2, "", "", program.mux->sub_channel_1(redirected));
    const auto redirect = mirn::judge_session_response(redirected->wait_for_response(10));
    EXPECT_EQ(redirect.result, mirn::session_verdict::outcome::redirected);
    EXPECT_EQ(redirect.location, session_handler::redirect_target);

    // A handshake by id and key that the relay accepts: the stream becomes a
    // pipe, and what was sent before the answer crosses after it.
    mirn::object<transport_test::recording_sink> stream(new transport_test::recording_sink);
    mirn::object<rptSession> joined(new rptSession(stream, false));
    joined->send("early ");
    joined->start(-1, session_id, session_key, program.mux->sub_channel_1(joined));
    const auto verdict = mirn::judge_session_response(joined->wait_for_response(10));
    EXPECT_EQ(verdict.result, mirn::session_verdict::outcome::joined);
    joined->send("later");
    const auto joined_bytes = [&] {
        std::string all;
        for (const auto& chunk : stream->chunks()) all += chunk;
        return all;
    };
    EXPECT_TRUE(eventually([&] { return joined_bytes() == "welcomeearly later"; }))
        << joined_bytes();
    EXPECT_EQ(relay.sessions->requests(),
              (std::vector<std::string>{mirn::session_request(2, "", "", false),
                                        mirn::session_request(-1, session_id, session_key,
                                                              false)}));

    // Downloads on sub-channel 3.
    mirn::object<download_recorder> files(new download_recorder);
    const auto downloader = program.mux->download(files);
    downloader->download("good", 11);
    downloader->download("big", 5);
    downloader->download("slow", 100);
    EXPECT_TRUE(eventually([&] { return has_event(*files, "complete good"); }));
    EXPECT_TRUE(eventually([&] { return has_event(*files, "error big:Incorrect file size"); }));
    EXPECT_TRUE(eventually([&] { return has_event(*files, "data slow:part"); }));
    downloader->cancel("slow");
    EXPECT_TRUE(has_event(*files, "cancelled slow"));
    // The overrun's cancel may cross the later requests; the set is fixed.
    EXPECT_TRUE(eventually([&] { return relay.downloads->requests().size() == 8u; }));
    auto requests = relay.downloads->requests();
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, (std::vector<std::string>{"cancel big", "cancel big", "cancel good",
                                                  "cancel slow", "cancel slow", "download big",
                                                  "download good", "download slow"}));

    // A broken connection ends the running download, the stream and the calls.
    downloader->download("stalled", 10);
    EXPECT_TRUE(eventually([&] { return has_event(*files, "data stalled:part"); }));
    relay.peer->close();
    EXPECT_TRUE(eventually([&] { return has_event(*files, "error stalled:Connection broken"); }));
    EXPECT_TRUE(eventually([&] { return stream->broken_calls() == 1; }));
    EXPECT_TRUE(eventually([&] { return rpc->is_broken(); }));
    EXPECT_EQ(downloader->running(), 0u);

    redirected->close();
    joined->close();
}

TEST(ControlConnection, OneConnectionCarriesAllFourSubChannels) {
    std::vector<mirn::object<event_queue>> queues;
    drive_one_connection(queues);
    // The delivery threads report the break after the test is done with the
    // connection; they must be finished before the process may end.
    EXPECT_TRUE(eventually([&] {
        return std::all_of(queues.begin(), queues.end(), [](const auto& q) { return q->idle(); });
    }));
    // An idle queue's thread still drops its handle to the queue on its way out.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace
