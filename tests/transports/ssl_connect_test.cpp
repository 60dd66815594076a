// ssl_connect: the client handshake on a connected socket, after which the
// socket's own send and receive go through SSL.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/transports/ssl_test_support.h"
#include "transports/ssl_connect.h"

namespace {

using namespace ssl_test;
using socket_test::eventually;

TEST(ssl_connect, makes_the_socket_speak_ssl_with_an_rptssl_server) {
    socket_test::connection c = socket_test::loopback_connection();
    // `true` gives this end the server role, with the test certificate from `server_context`.
    ssl_end server = ssl_over(std::move(c.server), server_context(), true);
    // The client trusts the CA that signed the server's certificate, so the handshake must succeed
    // and leave an SSL session on the socket.
    mirn::ssl_connect(c.client, 5, client_context(files().ca));
    EXPECT_TRUE(c.client->has_session());

    ASSERT_TRUE(c.client->send("ping through the socket"));
    // Polled, because the server side receives asynchronously.
    ASSERT_TRUE(eventually([&] { return server.sink->data() == "ping through the socket"; }));
    server.transport->send("pong through rptSSL");
    // Blocking again: the read waits for the record.
    EXPECT_EQ(socket_test::read_exactly(*c.client, 19), "pong through rptSSL");

    server.transport->close();
    std::string rest;
    // The receive succeeds but yields nothing once the server has closed.
    EXPECT_TRUE(c.client->receive(rest, 100, 5));
    EXPECT_EQ(rest, "");  // the server's close alert reads as the end
}

class ssl_connect_trust : public ::testing::TestWithParam<const char*> {};

TEST_P(ssl_connect_trust, a_server_certificate_it_cannot_verify_throws_22011) {
    socket_test::connection c = socket_test::loopback_connection();
    ssl_end server = ssl_over(std::move(c.server), server_context(), true);
    const std::string which = GetParam();
    // "default": the context ssl_connect makes itself, with the system's CAs only.
    const mirn::object<mirn::ssl_ctx> context =
        which == "default" ? mirn::object<mirn::ssl_ctx>() : client_context(files().other_ca);
    try {
        mirn::ssl_connect(c.client, 5, context);
        FAIL() << "the handshake succeeded";
    } catch (const mirn::exception& e) {
        // The outer code is the one thrown. The two inner levels carry the verification reason and
        // then the handshake error.
        EXPECT_EQ(e.code(), 22011) << e.full_text();
        // The verification's reason, then the handshake's error.
        ASSERT_NE(e.inner(), nullptr);
        EXPECT_EQ(e.inner()->code(), 22018);
        ASSERT_NE(e.inner()->inner(), nullptr);
        EXPECT_EQ(e.inner()->inner()->code(), 22025);
    }
    // The server sees exactly one broken connection once the client gives up.
    ASSERT_TRUE(eventually([&] { return server.sink->broken_count() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(contexts, ssl_connect_trust, ::testing::Values("default", "other_ca"));

// The server's certificate is issued for localhost and 127.0.0.1; the name
// the client connected to must be one of them.
struct peer_name_case {
    const char* name;
    const char* peer_name;
    const char* refusal;  // the reason named in the error; null: connects
};

// Lets gtest print a case by its name.
void PrintTo(const peer_name_case& c, std::ostream* out) { *out << c.name; }

class ssl_connect_peer_name : public ::testing::TestWithParam<peer_name_case> {};

TEST_P(ssl_connect_peer_name, the_certificate_must_be_issued_for_the_name_connected_to) {
    const peer_name_case& c = GetParam();
    socket_test::connection conn = socket_test::loopback_connection();
    ssl_end server = ssl_over(std::move(conn.server), server_context(), true);
    // A null `refusal` means this name is covered by the certificate, so data must pass after the
    // handshake.
    if (!c.refusal) {
        mirn::ssl_connect(conn.client, 5, client_context(files().ca), c.peer_name);
        ASSERT_TRUE(conn.client->send("ping"));
        EXPECT_TRUE(eventually([&] { return server.sink->data() == "ping"; }));
        server.transport->close();
        return;
    }
    try {
        mirn::ssl_connect(conn.client, 5, client_context(files().ca), c.peer_name);
        FAIL() << "the handshake succeeded";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 22011) << e.full_text();
        // The message must name the mismatch and the rejected name.
        EXPECT_NE(e.full_text().find(c.refusal), std::string::npos) << e.full_text();
    }
    EXPECT_TRUE(eventually([&] { return server.sink->broken_count() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(
    names, ssl_connect_peer_name,
    ::testing::Values(
        peer_name_case{"host_name", "localhost", nullptr},
        peer_name_case{"host_name_in_capitals", "LOCALHOST", nullptr},
        peer_name_case{"ip_address", "127.0.0.1", nullptr},
        peer_name_case{"no_name_checks_the_chain_only", "", nullptr},
        peer_name_case{"another_host", "relay.example.net",
                       "hostname mismatch: the certificate is not issued for relay.example.net"},
        peer_name_case{"a_longer_name_ending_alike", "evil-localhost",
                       "hostname mismatch: the certificate is not issued for evil-localhost"},
        peer_name_case{"another_address", "127.0.0.2",
                       "IP address mismatch: the certificate is not issued for 127.0.0.2"},
        peer_name_case{"an_ipv6_address", "::1",
                       "IP address mismatch: the certificate is not issued for ::1"}),
    [](const auto& info) { return std::string(info.param.name); });

// A server end that is no SSL server.
struct bad_server {
    const char* name;
    std::string bytes;  // sent before the handshake starts
    bool closes;
    std::int64_t timeout;
    int code;
};

class ssl_connect_bad_server : public ::testing::TestWithParam<bad_server> {};

TEST_P(ssl_connect_bad_server, fails_with_a_clear_error) {
    socket_test::connection c = socket_test::loopback_connection();
    // These bytes reach the client through the plain socket before it sends its handshake.
    if (!GetParam().bytes.empty()) {
        ASSERT_TRUE(c.server->send(GetParam().bytes));
    }
    // Drops the test's hold on the server end after its bytes were sent.
    if (GetParam().closes) c.server = {};
    try {
        mirn::ssl_connect(c.client, GetParam().timeout, client_context(files().ca));
        FAIL() << "the handshake succeeded";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), GetParam().code) << e.full_text();
        // The `where` text is checked only for the cases expected to fail with 20005.
        if (e.code() == 20005) {
            EXPECT_EQ(e.where(), "mirn::ssl_connect");
        }
    }
    // Even when the handshake fails, the socket must be back in blocking mode. The first test
    // relies on blocking reads after ssl_connect.
    EXPECT_EQ(::fcntl(c.client->handle(), F_GETFL) & O_NONBLOCK, 0) << "still non-blocking";
}

INSTANTIATE_TEST_SUITE_P(
    peers, ssl_connect_bad_server,
    ::testing::Values(bad_server{"silent_peer_times_out", "", false, 1, 20005},
                      bad_server{"zero_timeout_ends_within_the_second", "", false, 0, 20005},
                      bad_server{"plain_text_reply", "HTTP/1.0 400 Bad Request\r\n\r\n", true, 5, 22025},
                      bad_server{"truncated_record", std::string("\x16\x03\x03\x40\x00", 5) + "abc", true, 5, 22025},
                      bad_server{"closes_at_once", "", true, 5, 22025}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
