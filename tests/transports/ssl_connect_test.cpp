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
    ssl_end server = ssl_over(std::move(c.server), server_context(), true);
    mirn::ssl_connect(c.client, 5, client_context(files().ca));
    EXPECT_TRUE(c.client->has_session());

    ASSERT_TRUE(c.client->send("ping through the socket"));
    ASSERT_TRUE(eventually([&] { return server.sink->data() == "ping through the socket"; }));
    server.transport->send("pong through rptSSL");
    // Blocking again: the read waits for the record.
    EXPECT_EQ(socket_test::read_exactly(*c.client, 19), "pong through rptSSL");

    server.transport->close();
    std::string rest;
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
        EXPECT_EQ(e.code(), 22011) << e.full_text();
        ASSERT_NE(e.inner(), nullptr);
        EXPECT_EQ(e.inner()->code(), 22025);
    }
    ASSERT_TRUE(eventually([&] { return server.sink->broken_count() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(contexts, ssl_connect_trust, ::testing::Values("default", "other_ca"));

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
    if (!GetParam().bytes.empty()) {
        ASSERT_TRUE(c.server->send(GetParam().bytes));
    }
    if (GetParam().closes) c.server = {};
    try {
        mirn::ssl_connect(c.client, GetParam().timeout, client_context(files().ca));
        FAIL() << "the handshake succeeded";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), GetParam().code) << e.full_text();
        if (e.code() == 20005) {
            EXPECT_EQ(e.where(), "mirn::ssl_connect");
        }
    }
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
