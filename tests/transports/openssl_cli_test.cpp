// Our SSL ends against peers that no one here wrote: the openssl tool's
// s_client and s_server, with bytes both ways.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/transports/child_process.h"
#include "tests/transports/ssl_test_support.h"
#include "transports/ssl_connect.h"

namespace {

using namespace ssl_test;
using namespace std::chrono_literals;
using socket_test::eventually;

constexpr auto limit = 20s;

// Accepts one connection on a non-blocking listener within the deadline.
mirn::object<mirn::socket> accept_one(mirn::socket& listener) {
    listener.set_nonblocking(true);
    mirn::object<mirn::socket> accepted;
    eventually([&] { return static_cast<bool>(accepted = listener.accept()); });
    return accepted;
}

TEST(openssl_tool, s_client_talks_to_our_rptssl_server) {
    auto listener = socket_test::listening_socket();
    child_process s_client({"openssl", "s_client", "-connect",
                            "127.0.0.1:" + std::to_string(listener->local_port()), "-CAfile",
                            files().ca, "-verify_return_error", "-quiet"});
    auto accepted = accept_one(*listener);
    ASSERT_TRUE(accepted) << s_client.output();
    ssl_end server = ssl_over(std::move(accepted), server_context(), true);

    s_client.write_input("hello from s_client\n");
    ASSERT_TRUE(eventually([&] { return server.sink->data() == "hello from s_client\n"; }))
        << s_client.output();
    server.transport->send("hello from rptSSL\n");
    EXPECT_TRUE(s_client.wait_for_output("hello from rptSSL", limit)) << s_client.output();
    server.transport->close();
}

// An s_server on a kernel-chosen port that serves one connection.
class s_server_peer {
public:
    s_server_peer()
        : process_({"openssl", "s_server", "-accept", "127.0.0.1:0", "-naccept", "1", "-cert",
                    files().server_cert, "-key", files().server_key, "-pass",
                    "pass:" + files().password, "-dhparam", files().dh}) {}

    // The port it listens on; 0 when it did not start.
    std::uint16_t port() {
        const std::string marker = "ACCEPT 127.0.0.1:";
        if (!process_.wait_for_output(marker, limit)) return 0;
        const std::string out = process_.output();
        return static_cast<std::uint16_t>(std::stoi(out.substr(out.find(marker) + marker.size())));
    }

    child_process& process() { return process_; }

private:
    child_process process_;
};

mirn::object<mirn::socket> connected_to(std::uint16_t port) {
    auto s = socket_test::stream_socket(port);
    s->connect(5);
    return s;
}

// Sends `ours` to the s_server and expects it there; expects the line the
// s_server is given at our sink.
void exchange(s_server_peer& peer, rptTransport& ours, const socket_test::recording_sink& sink) {
    ours.send("ping from us\n");
    EXPECT_TRUE(peer.process().wait_for_output("ping from us", limit)) << peer.process().output();
    peer.process().write_input("pong from s_server\n");
    EXPECT_TRUE(eventually([&] { return sink.data() == "pong from s_server\n"; }))
        << sink.data() << "\n" << peer.process().output();
}

TEST(openssl_tool, ssl_connect_talks_to_s_server) {
    s_server_peer peer;
    const std::uint16_t port = peer.port();
    ASSERT_NE(port, 0) << peer.process().output();
    auto client = connected_to(port);
    mirn::ssl_connect(client, 10, client_context(files().ca));
    // The SSL socket then serves as the plain TCP transport does.
    sink_handle sink(new socket_test::recording_sink);
    mirn::object<rptSocket> transport(new rptSocket);
    transport->start(sink, client);
    exchange(peer, *transport, *sink);
    transport->close();
}

TEST(openssl_tool, rptssl_client_talks_to_s_server) {
    s_server_peer peer;
    const std::uint16_t port = peer.port();
    ASSERT_NE(port, 0) << peer.process().output();
    ssl_end client = ssl_over(connected_to(port), client_context(files().ca), false);
    exchange(peer, *client.transport, *client.sink);
    EXPECT_EQ(failure_code(client), 0);
    client.transport->close();
}

}  // namespace
