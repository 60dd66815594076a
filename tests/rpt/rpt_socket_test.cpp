/*
 * Tests rptSocket on the client end of a loopback stream connection, while the test reads and
 * writes the plain server end. A fixture starts the transport with a recording sink and keeps the
 * socket handle to ask the shared poller whether it is still registered. The fixture closes the
 * transport on teardown. The tests cover exact transfer both ways, a peer close, a send larger
 * than the socket buffer, an empty or replaced sink, closing twice, a throwing sink and a second
 * start.
 */
#include "rpt/rpt_socket.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <string>

#include "core/exception.h"
#include "rpt/network.h"
#include "socket_test_support.h"

namespace {

using namespace socket_test;

// An rptSocket started on the client end of a fresh loopback connection; the
// server end stays a plain blocking socket for the test to drive.
struct transport_fixture {
    explicit transport_fixture(bool sink_throws = false)
        : connection_(loopback_connection()), sink(new recording_sink(sink_throws)) {
        // The handle is taken before the fixture lets go of its client socket, so watched() can
        // still ask the poller about it.
        handle = connection_.client->handle();
        transport->start(sink, connection_.client);
        connection_.client.reset();
        // peer and connection_.server hold the same socket; the peer-close test resets both to
        // close it.
        peer = connection_.server;
    }
    ~transport_fixture() { transport->close(); }

    bool watched() const { return mirn::socket_poller().registered(handle); }

    connection connection_;
    mirn::object<recording_sink> sink;
    mirn::object<rptSocket> transport{new rptSocket};
    mirn::object<mirn::socket> peer;
    int handle = -1;
};

TEST(rpt_socket, bytes_cross_both_ways_exactly) {
    transport_fixture f;
    std::string all_bytes;
    // 100,000 bytes cycling through the values 0 to 250, zeros included.
    for (int i = 0; i < 100000; ++i) all_bytes += static_cast<char>(i * 7 % 251);

    f.transport->send(all_bytes);
    EXPECT_EQ(read_exactly(*f.peer, all_bytes.size()), all_bytes);
    // ready is reported at least once after the send.
    EXPECT_GE(f.sink->ready_count(), 1);

    ASSERT_TRUE(f.peer->send(all_bytes));
    EXPECT_TRUE(eventually([&] { return f.sink->data().size() >= all_bytes.size(); }));
    EXPECT_EQ(f.sink->data(), all_bytes);
    EXPECT_EQ(f.sink->broken_count(), 0);
}

TEST(rpt_socket, peer_close_gives_one_broken_and_leaves_the_poller) {
    transport_fixture f;
    ASSERT_TRUE(f.peer->send("last words"));
    f.peer.reset();
    // Dropping the second handle too closes the server end.
    f.connection_.server.reset();
    EXPECT_TRUE(eventually([&] { return f.sink->broken_count() >= 1; }));
    EXPECT_EQ(f.sink->data(), "last words");
    EXPECT_FALSE(f.watched());
    std::this_thread::sleep_for(200ms);  // room for a wrong second report
    // Exactly one report, even after the wait.
    EXPECT_EQ(f.sink->broken_count(), 1);
    EXPECT_THROW(f.transport->send("after the break"), mirn::exception);
}

TEST(rpt_socket, a_large_send_finishes_on_later_events_then_reports_ready) {
    settings_restorer restore;
    // Set before the fixture is built, so the client socket gets the small buffer.
    mirn::socket_settings::set_send_buffer_size(4096);
    transport_fixture f;
    const int ready_before = f.sink->ready_count();
    // 8 << 20 is 8,388,608 bytes, far beyond the 4096-byte buffer.
    std::string big(8 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 253);

    f.transport->send(big);  // returns with most of it pending: the peer does not read yet
    EXPECT_EQ(mirn::socket_poller().mode(f.handle), 3);
    // No ready is reported while bytes are still pending.
    EXPECT_EQ(f.sink->ready_count(), ready_before);

    EXPECT_EQ(read_exactly(*f.peer, big.size()), big);
    // Once the peer reads everything, the remaining bytes leave on later poller events and ready
    // follows.
    EXPECT_TRUE(eventually([&] { return f.sink->ready_count() > ready_before; }));
    EXPECT_EQ(mirn::socket_poller().mode(f.handle), 0);
    EXPECT_EQ(f.sink->broken_count(), 0);
}

TEST(rpt_socket, an_empty_sink_drops_data_without_error) {
    transport_fixture f;
    f.transport->set_sink({});
    ASSERT_TRUE(f.peer->send("dropped"));
    // The transport has read it once nothing is left waiting on its socket.
    EXPECT_TRUE(eventually([&] {
        int waiting = 0;
        // FIONREAD gives the bytes queued on the transport's socket; zero means the transport has
        // read "dropped".
        return ioctl(f.handle, FIONREAD, &waiting) == 0 && waiting == 0;
    }));
    mirn::object<recording_sink> second(new recording_sink);
    f.transport->set_sink(second);
    ASSERT_TRUE(f.peer->send("kept"));
    EXPECT_TRUE(eventually([&] { return second->data() == "kept"; }));
    // The first sink was detached before "dropped" arrived, and the second got only "kept".
    EXPECT_EQ(f.sink->data(), "");
    // Losing the sink does not unregister the socket.
    EXPECT_TRUE(f.watched());
    EXPECT_EQ(second->broken_count() + f.sink->broken_count(), 0);
}

TEST(rpt_socket, close_twice_is_harmless_and_ends_everything) {
    transport_fixture f;
    f.transport->close();
    EXPECT_NO_THROW(f.transport->close());
    EXPECT_FALSE(f.watched());
    try {
        f.transport->send("after close");
        FAIL() << "send after close";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20005);
        EXPECT_EQ(e.where(), "mirn::rptSocket::send");
    }
    f.peer.reset();
    std::this_thread::sleep_for(100ms);
    // A peer closing after a local close is not reported as broken.
    EXPECT_EQ(f.sink->broken_count(), 0);
}

TEST(rpt_socket, a_sink_that_throws_is_reported_broken) {
    transport_fixture f(true);
    ASSERT_TRUE(f.peer->send("unwanted"));
    // The sink recorded the bytes before throwing, and the throw ends the transport as a break.
    EXPECT_TRUE(eventually([&] { return f.sink->broken_count() == 1; }));
    EXPECT_FALSE(f.watched());
    EXPECT_EQ(f.sink->data(), "unwanted");
}

TEST(rpt_socket, start_twice_is_refused) {
    transport_fixture f;
    try {
        f.transport->start(f.sink, stream_socket());
        FAIL() << "second start";
    } catch (const mirn::exception& e) {
        // The second start is refused, and the first socket stays registered.
        EXPECT_EQ(e.code(), 20003);
    }
    EXPECT_TRUE(f.watched());
}

}  // namespace
