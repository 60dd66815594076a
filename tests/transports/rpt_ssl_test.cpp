// rptSSL over loopback TCP transports: both roles, bytes both ways, trust
// failures, closes, and peers that send what is no SSL.
#include <gtest/gtest.h>

#include <string>

#include "core/library_lock.h"

#include "tests/transports/ssl_test_support.h"

namespace {

using namespace ssl_test;
using socket_test::eventually;

std::string pattern(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 % 251);
    return bytes;
}

struct ssl_session {
    ssl_end client;
    ssl_end server;
};

ssl_session start_session(mirn::object<mirn::ssl_ctx> client_trust) {
    socket_test::connection c = socket_test::loopback_connection();
    ssl_session s;
    s.server = ssl_over(std::move(c.server), server_context(), true);
    s.client = ssl_over(std::move(c.client), std::move(client_trust), false);
    return s;
}

bool established(const ssl_end& end) {
    return end.transport->current_state() == rptSSL::state::established;
}

TEST(rpt_ssl, carries_bytes_both_ways_and_delivers_early_sends_after_the_handshake) {
    ssl_session s = start_session(client_context(files().ca));
    // Sent before the handshake can have finished: waits, then leaves.
    s.client.transport->send("early bytes");
    ASSERT_TRUE(eventually([&] { return s.server.sink->data() == "early bytes"; }));
    EXPECT_TRUE(established(s.client));
    EXPECT_TRUE(established(s.server));

    const std::string down = pattern(1 << 20, 'a');
    s.server.transport->send(down);
    ASSERT_TRUE(eventually([&] { return s.client.sink->data().size() >= down.size(); }));
    EXPECT_EQ(s.client.sink->data(), down);

    const std::string up = pattern(300000, 'z');
    s.client.transport->send(up);
    ASSERT_TRUE(eventually([&] { return s.server.sink->data().size() >= up.size() + 11; }));
    EXPECT_EQ(s.server.sink->data(), "early bytes" + up);

    EXPECT_GT(s.client.sink->ready_count(), 0);
    EXPECT_GT(s.server.sink->ready_count(), 0);
    EXPECT_EQ(s.client.sink->broken_count() + s.server.sink->broken_count(), 0);
    s.client.transport->close();
    s.server.transport->close();
}

class rpt_ssl_trust : public ::testing::TestWithParam<const char*> {};

TEST_P(rpt_ssl_trust, a_server_certificate_the_client_cannot_verify_fails_with_22011) {
    const std::string ca = GetParam() == std::string("other CA") ? files().other_ca : "";
    ssl_session s = start_session(client_context(ca));
    ASSERT_TRUE(eventually([&] { return s.client.sink->broken_count() == 1; }));
    EXPECT_EQ(failure_code(s.client), 22011);
    EXPECT_EQ(s.client.transport->current_state(), rptSSL::state::broken);
    // The server hears the client's alert and breaks as well, naming it.
    ASSERT_TRUE(eventually([&] { return s.server.sink->broken_count() == 1; }));
    const auto server_failure = s.server.transport->failure();
    ASSERT_NE(server_failure, nullptr);
    EXPECT_NE(server_failure->full_text().find("alert"), std::string::npos)
        << server_failure->full_text();
    EXPECT_EQ(s.client.sink->data() + s.server.sink->data(), "");
    EXPECT_THROW(s.client.transport->send("never"), mirn::exception);
}

// "no CA": a client context that trusts only the system's default CAs
// still demands a certificate it can verify.
INSTANTIATE_TEST_SUITE_P(clients, rpt_ssl_trust, ::testing::Values("other CA", "no CA"));

TEST(rpt_ssl, a_clean_close_reaches_the_peer_as_broken_without_error) {
    ssl_session s = start_session(client_context(files().ca));
    s.client.transport->send("hi");
    ASSERT_TRUE(eventually([&] { return s.server.sink->data() == "hi"; }));
    s.server.transport->close();
    EXPECT_EQ(s.server.sink->broken_count(), 1);  // its own close is reported
    ASSERT_TRUE(eventually([&] { return s.client.sink->broken_count() == 1; }));
    EXPECT_EQ(failure_code(s.client), 0);
    EXPECT_EQ(failure_code(s.server), 0);
}

// A layer between rptSSL and the socket that, like the session handshake
// below the program's SSL, holds its sink only in its field and lets go of it
// when it closes.
class field_held_layer : public rptTransport, public rptTransportSink {
public:
    void send(const std::string& data) override { lower_->send(data); }
    void close() override {
        mirn::object<rptTransportSink> dropped;
        {
            mirn::library_guard guard;
            dropped.swap(sink_);
        }
        lower_->close();
    }
    void set_sink(mirn::object<rptTransportSink> sink) override {
        mirn::library_guard guard;
        sink_ = std::move(sink);
    }
    void received(const std::string& data) override {
        mirn::library_guard guard;
        if (sink_) sink_->received(data);
    }
    void broken() override {
        mirn::library_guard guard;
        if (sink_) sink_->broken();
    }
    void ready() override {
        mirn::library_guard guard;
        if (sink_) sink_->ready();
    }
    mirn::object<rptSocket> lower_;

private:
    mirn::object<rptTransportSink> sink_;  // guarded by the library lock
};

// The program keeps an rptSSL only through the layer below it, which lets
// go of it when it closes: the peer's close, arriving in `received`, must
// not end the transport while it is still at work there.
TEST(rpt_ssl, the_peers_close_ends_a_transport_only_its_lower_layer_holds) {
    socket_test::connection c = socket_test::loopback_connection();
    ssl_end server = ssl_over(std::move(c.server), server_context(), true);
    sink_handle client_sink(new socket_test::recording_sink);
    {
        mirn::object<rptSSL> client(new rptSSL(client_sink, client_context(files().ca), false));
        mirn::object<field_held_layer> layer(new field_held_layer);
        layer->lower_ = mirn::object<rptSocket>(new rptSocket);
        layer->lower_->start(mirn::object<rptTransportSink>(layer.get()), std::move(c.client));
        client->attach(layer);
        ASSERT_TRUE(eventually([&] { return client->current_state() == rptSSL::state::established; }));
    }
    // Only the layer holds the client now.
    server.transport->close();
    EXPECT_TRUE(eventually([&] { return client_sink->broken_count() == 1; }));
}

TEST(rpt_ssl, a_second_close_does_nothing_and_send_after_close_throws_20005) {
    ssl_session s = start_session(client_context(files().ca));
    ASSERT_TRUE(eventually([&] { return established(s.client); }));
    s.client.transport->close();
    s.client.transport->close();
    EXPECT_EQ(s.client.sink->broken_count(), 1);
    try {
        s.client.transport->send("late");
        FAIL() << "send after close succeeded";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20005);
        EXPECT_EQ(e.where(), "mirn::rptSSL::flush");
    }
    ASSERT_TRUE(eventually([&] { return s.server.sink->broken_count() == 1; }));
}

TEST(rpt_ssl, a_detached_sink_hears_nothing_and_no_error_is_raised) {
    ssl_session s = start_session(client_context(files().ca));
    s.server.transport->set_sink({});
    s.client.transport->send("into the void");
    s.client.transport->send("and more");
    ASSERT_TRUE(eventually([&] { return established(s.server); }));
    s.client.transport->close();
    ASSERT_TRUE(eventually([&] { return s.server.transport->current_state() == rptSSL::state::broken; }));
    EXPECT_EQ(s.server.sink->data(), "");
    EXPECT_EQ(s.server.sink->broken_count(), 0);
    EXPECT_EQ(failure_code(s.server), 0);
}

// True when the peer has closed the connection: an orderly end, or a reset
// when it closed with bytes unread.
bool sees_the_end(mirn::socket& s) {
    std::string rest;
    try {
        return s.receive(rest, 100, 5) && rest.empty();
    } catch (const mirn::exception& e) {
        return e.code() == 22017;
    }
}

// What a peer that is no SSL client sends to the SSL server before it
// closes or goes quiet.
struct bad_client {
    const char* name;
    std::string bytes;
    bool closes;
    int failure;  // the code of the server's failure
};

class rpt_ssl_bad_client : public ::testing::TestWithParam<bad_client> {};

TEST_P(rpt_ssl_bad_client, breaks_the_server_with_a_clear_error) {
    socket_test::connection c = socket_test::loopback_connection();
    ssl_end server = ssl_over(std::move(c.server), server_context(), true);
    if (!GetParam().bytes.empty()) {
        ASSERT_TRUE(c.client->send(GetParam().bytes));
    }
    if (GetParam().closes) c.client = {};
    ASSERT_TRUE(eventually([&] { return server.sink->broken_count() == 1; }));
    EXPECT_EQ(failure_code(server), GetParam().failure) << server.transport->failure()->full_text();
    EXPECT_EQ(server.sink->data(), "");
}

// A TLS handshake record header that announces 512 bytes.
const std::string record_header("\x16\x03\x01\x02\x00", 5);

INSTANTIATE_TEST_SUITE_P(
    peers, rpt_ssl_bad_client,
    ::testing::Values(bad_client{"plain_text", "GET / HTTP/1.0\r\n\r\n", false, 22025},
                      bad_client{"binary_garbage", std::string(64, '\xff'), false, 22025},
                      bad_client{"truncated_record_then_close", record_header + "0123456789", true, 22015},
                      bad_client{"close_during_handshake", "", true, 22015}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(rpt_ssl, a_peer_that_never_finishes_the_handshake_leaves_it_to_close) {
    socket_test::connection c = socket_test::loopback_connection();
    ssl_end server = ssl_over(std::move(c.server), server_context(), true);
    ASSERT_TRUE(c.client->send(record_header + "half"));
    // The server has taken the bytes and waits for the rest of the record.
    ASSERT_TRUE(eventually([&] { return c.client->has_pending_output() == false; }));
    EXPECT_EQ(server.transport->current_state(), rptSSL::state::server_handshake);
    server.transport->close();
    EXPECT_EQ(server.sink->broken_count(), 1);
    EXPECT_TRUE(sees_the_end(*c.client));
}

TEST(rpt_ssl, a_server_that_closes_during_the_handshake_breaks_the_client) {
    auto listener = socket_test::listening_socket();
    auto client_socket = socket_test::stream_socket(listener->local_port());
    client_socket->connect(5);
    auto accepted = listener->accept();
    ssl_end client = ssl_over(std::move(client_socket), client_context(files().ca), false);
    std::string hello;
    ASSERT_TRUE(accepted->receive(hello, 5, 10));  // the client hello has come
    accepted = {};
    ASSERT_TRUE(eventually([&] { return client.sink->broken_count() == 1; }));
    EXPECT_EQ(failure_code(client), 22015);
}

}  // namespace
