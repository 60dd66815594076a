// rptSSL over in-memory transports, with the cipher bytes handed over in
// pieces the test chooses: records split anywhere, several records in one
// delivery, and a sink that sends from inside a delivery.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "tests/rpt/recording_transport.h"
#include "tests/transports/ssl_test_support.h"

namespace {

using namespace ssl_test;
using transport_test::recording_transport;

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 % 251);
    return bytes;
}

// Records what arrives and, when echoing, sends it straight back from inside
// the delivery, while the transport is still working on it.
class echo_sink : public rptTransportSink {
public:
    void received(const std::string& data) override {
        data_ += data;
        if (echo_through) echo_through->send(data);
    }
    void broken() override { ++broken_; }
    void ready() override {}

    mirn::object<rptSSL> echo_through;
    std::string data_;
    int broken_ = 0;
};

// One end: rptSSL over a recording transport, and how much of what it sent
// below the other end has been given.
struct memory_end {
    mirn::object<echo_sink> sink{new echo_sink};
    mirn::object<recording_transport> lower{new recording_transport};
    mirn::object<rptSSL> transport;
    std::size_t pieces_taken = 0;
};

void start(memory_end& end, mirn::object<mirn::ssl_ctx> context, bool server) {
    end.transport = mirn::object<rptSSL>(new rptSSL(end.sink, std::move(context), server));
    end.transport->attach(end.lower);
}

// Hands what `from` sent below since the last call to `to`, in pieces of at
// most `piece` bytes. Returns whether there was anything.
bool hand_over(memory_end& from, memory_end& to, std::size_t piece) {
    const std::vector<std::string> sent = from.lower->sent();
    std::string bytes;
    for (; from.pieces_taken < sent.size(); ++from.pieces_taken) bytes += sent[from.pieces_taken];
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        to.lower->deliver(bytes.substr(at, piece));
    }
    return !bytes.empty();
}

void exchange_until_quiet(memory_end& a, memory_end& b, std::size_t piece) {
    for (int round = 0; round < 10000; ++round) {
        const bool a_sent = hand_over(a, b, piece);
        const bool b_sent = hand_over(b, a, piece);
        if (!a_sent && !b_sent) return;
    }
    FAIL() << "the two ends never fell quiet";
}

class rpt_ssl_pieces : public ::testing::TestWithParam<std::size_t> {};

TEST_P(rpt_ssl_pieces, every_byte_arrives_once_and_in_order_and_echoes_from_inside_a_delivery) {
    const std::size_t piece = GetParam();
    memory_end client;
    memory_end server;
    start(client, client_context(files().ca), false);
    start(server, server_context(), true);
    server.sink->echo_through = server.transport;

    client.transport->send("early");  // before the handshake has begun to move
    exchange_until_quiet(client, server, piece);
    ASSERT_EQ(client.transport->current_state(), rptSSL::state::established);

    const std::string bulk = pattern(70000);  // several records and a part of one
    client.transport->send(bulk);
    client.transport->send("a");
    client.transport->send("bc");
    exchange_until_quiet(client, server, piece);

    const std::string expected = "early" + bulk + "abc";
    EXPECT_EQ(server.sink->data_, expected);
    EXPECT_EQ(client.sink->data_, expected);
    EXPECT_EQ(client.sink->broken_ + server.sink->broken_, 0);

    server.sink->echo_through.reset();
    client.transport->close();
    exchange_until_quiet(client, server, piece);
    EXPECT_EQ(server.sink->broken_, 1);
}

INSTANTIATE_TEST_SUITE_P(piece_sizes, rpt_ssl_pieces,
                         ::testing::Values(1, 5, 4096, 16383, 16406, 16407, 50000, 1 << 20));

TEST(rpt_ssl_pieces, large_sends_leave_below_in_pieces_of_about_64_kib) {
    memory_end client;
    memory_end server;
    start(client, client_context(files().ca), false);
    start(server, server_context(), true);
    exchange_until_quiet(client, server, 1 << 20);

    const std::size_t before = client.lower->sent().size();
    client.transport->send(pattern(64 * 1024));
    std::vector<std::string> sent = client.lower->sent();
    ASSERT_EQ(sent.size(), before + 1);  // four records, one send below
    EXPECT_GT(sent.back().size(), std::size_t{64 * 1024});

    // A much larger send is not gathered whole.
    client.transport->send(pattern(1 << 20));
    sent = client.lower->sent();
    EXPECT_GE(sent.size(), before + 1 + 16);
    for (std::size_t i = before + 1; i < sent.size(); ++i) {
        EXPECT_LE(sent[i].size(), std::size_t{64 * 1024 + 16406}) << "piece " << i;
    }

    exchange_until_quiet(client, server, 1 << 20);
    EXPECT_EQ(server.sink->data_, pattern(64 * 1024) + pattern(1 << 20));
    client.transport->close();
    server.transport->close();
}

}  // namespace
