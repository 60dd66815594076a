/*
 * Checks mirn::socket over loopback: stream connections built by the support helpers carry bytes
 * both ways, connects with a time limit and non-blocking connects, receive with and without a time
 * limit, datagrams with their source address, and the exceptions each failure raises with code,
 * place and inner cause. Several tests change the process-wide socket_settings (maximum write,
 * send buffer, no-delay) and hold a settings_restorer so later tests see the old values again. The
 * last tests check that socket_settings counts live stream handles, that apply_to_all runs a
 * setter on each of them, and that creating and destroying a socket logs the object count through
 * the debug callback.
 */
#include "rpt/socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/log.h"
#include "rpt/socket_settings.h"
#include "socket_test_support.h"

namespace {

using namespace socket_test;
using mirn::socket_kind;

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in void functions; a
// failed getsockopt is recorded and 0 is returned.
int int_option(int handle, int level, int option) {
    int value = 0;
    socklen_t size = sizeof value;
    EXPECT_EQ(getsockopt(handle, level, option, &value, &size), 0);
    return value;
}

// Reads the file status flags of the handle, so it reports the kernel's mode rather than anything
// the socket object remembers.
bool is_nonblocking(const mirn::socket& s) { return (fcntl(s.handle(), F_GETFL) & O_NONBLOCK) != 0; }

// Every byte value 0 to 255 is sent, NUL included, so a send or receive that stops at a zero byte
// or alters any byte fails the comparison; the last check shows the accepted socket's address() is
// the peer's, whose port is the client's local port.
TEST(socket, connect_and_accept_carry_bytes_both_ways_exactly) {
    connection c = loopback_connection();
    ASSERT_TRUE(c.server.valid());
    std::string all_bytes;
    for (int i = 0; i < 256; ++i) all_bytes += static_cast<char>(i);

    ASSERT_TRUE(c.client->send(all_bytes));
    EXPECT_EQ(read_exactly(*c.server, all_bytes.size()), all_bytes);
    ASSERT_TRUE(c.server->send("answer"));
    EXPECT_EQ(read_exactly(*c.client, 6), "answer");
    EXPECT_EQ(ntohs(c.server->address().sin_port), c.client->local_port());
}

// connect(5) in the helper has a time limit; afterwards the socket must be back in blocking mode
// and carry no error.
TEST(socket, timed_connect_leaves_the_socket_blocking) {
    connection c = loopback_connection();
    EXPECT_FALSE(is_nonblocking(*c.client));
    EXPECT_FALSE(c.client->is_error());
}

// On a non-blocking socket connect() returns false while the attempt is in progress, so it is
// polled until it reports true.
TEST(socket, non_blocking_connect_steps_until_connected) {
    auto listener = listening_socket();
    auto client = stream_socket(listener->local_port());
    client->set_nonblocking(true);
    EXPECT_TRUE(eventually([&] { return client->connect(); }));
    EXPECT_TRUE(client->connect());  // a connected socket stays connected
    EXPECT_TRUE(listener->accept().valid());
}

TEST(socket, receive_reports_nothing_available_and_peer_close) {
    connection c = loopback_connection();
    c.server->set_nonblocking(true);
    std::string data = "stale";
    // With nothing to read a non-blocking receive returns false and still empties the string, so
    // stale contents never look like fresh data.
    EXPECT_FALSE(c.server->receive(data, 100));
    EXPECT_TRUE(data.empty());

    c.client.reset();  // closes the client's end
    // After the peer closes, receive returns true with an empty string; this pair is the
    // end-of-stream signal read_exactly relies on.
    EXPECT_TRUE(eventually([&] { return c.server->receive(data, 100); }));
    EXPECT_TRUE(data.empty());
}

TEST(socket, receive_with_time_out) {
    connection c = loopback_connection();
    std::string data;
    // The third argument is a time limit in seconds; with 0 the call throws at once when nothing
    // is waiting, and with 5 it returns as soon as the byte arrives.
    EXPECT_THROW(c.server->receive(data, 100, 1), mirn::receive_timeout_e);
    try {
        c.server->receive(data, 100, 0);
        FAIL() << "no time-out";
    } catch (const mirn::receive_timeout_e& e) {
        EXPECT_EQ(e.code(), 20006);
        EXPECT_NE(e.description().find("Receive timed out"), std::string::npos);
    }
    ASSERT_TRUE(c.client->send("x"));
    EXPECT_TRUE(c.server->receive(data, 100, 5));
    EXPECT_EQ(data, "x");
}

TEST(socket, refused_connect_throws_20005_with_the_cause) {
    // A port bound by a socket that does not listen answers with a reset.
    auto holder = stream_socket();
    // Port 0 makes the kernel choose a free port; the holder binds it but never listens, so a
    // connect to it is refused rather than left unanswered.
    const sockaddr_in any_port = mirn::ipv4_address(INADDR_LOOPBACK, 0);
    ASSERT_EQ(bind(holder->handle(), reinterpret_cast<const sockaddr*>(&any_port), sizeof any_port),
              0);
    const std::uint16_t refused_port = holder->local_port();

    auto client = stream_socket(refused_port);
    try {
        client->connect(5);
        FAIL() << "connect to a closed port succeeded";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20005);
        EXPECT_EQ(e.where(), "mirn::socket::connect");
        // The refusal is wrapped: the outer exception names the connect call, the inner one
        // carries the system error text; afterwards the socket is blocking again.
        ASSERT_NE(e.inner(), nullptr);
        EXPECT_EQ(e.inner()->code(), 22017);
        EXPECT_EQ(e.inner()->description(),
                  "socket function connect failed with error code 111, reason: Connection refused");
    }
    EXPECT_FALSE(is_nonblocking(*client));
}

TEST(socket, connect_to_a_silent_address_times_out) {
    // A listener with backlog 0 whose one queue place is taken drops further
    // connection requests, so they get no answer at all.
    auto listener = listening_socket(0);
    // Clients whose connect succeeds are kept here so their connections stay open and keep the
    // queue full; destroying them could free the place again.
    std::vector<mirn::object<mirn::socket>> queued;
    bool timed_out = false;
    // How many connections a backlog of 0 admits is up to the kernel, so up to four clients are
    // tried until one is left unanswered.
    for (int attempt = 0; attempt < 4 && !timed_out; ++attempt) {
        auto client = stream_socket(listener->local_port());
        const auto start = std::chrono::steady_clock::now();
        try {
            client->connect(1);
            queued.push_back(client);
        } catch (const mirn::connect_timeout_e& e) {
            timed_out = true;
            // The limit is 1 second; 900ms leaves room for clock granularity while still proving
            // the call waited instead of failing at once.
            EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
            EXPECT_EQ(e.where(), "mirn::socket::connect");
            EXPECT_NE(e.description().find("Connect attempt timed out"), std::string::npos);
            EXPECT_FALSE(is_nonblocking(*client));
        }
    }
    EXPECT_TRUE(timed_out);
    EXPECT_FALSE(queued.empty());
}

TEST(socket, writes_are_split_at_the_maximum_per_call) {
    settings_restorer restore;
    connection c = loopback_connection();
    const std::string text = "split into writes of a few bytes each";
    // The 37-byte text is sent over the same open connection under each limit: with 1 it needs 37
    // writes, with 3 it needs 13 (twelve of 3 and one of 1), with 1000 one; in each case it must
    // arrive whole and in order.
    for (const int max_write : {1, 3, 1000}) {
        mirn::socket_settings::set_max_write_size(max_write);
        ASSERT_TRUE(c.client->send(text));
        EXPECT_EQ(read_exactly(*c.server, text.size()), text) << "max write " << max_write;
    }
}

TEST(socket, unsent_output_stays_pending_until_the_peer_reads) {
    settings_restorer restore;
    // Set before the connection is made so the client socket is created with the small buffer,
    // which makes the 4 MiB (4194304-byte) send unable to finish at once.
    mirn::socket_settings::set_send_buffer_size(4096);
    connection c = loopback_connection();
    c.client->set_nonblocking(true);
    const std::string big(4 << 20, 'b');
    ASSERT_FALSE(c.client->send(big));
    EXPECT_TRUE(c.client->has_pending_output());
    // With output still pending, even a short send reports false: it is queued behind the rest,
    // which the final comparison checks by expecting the big block before "tail".
    ASSERT_FALSE(c.client->send("tail"));

    // Flushing and reading take turns in this one thread, so neither may block.
    c.server->set_nonblocking(true);
    std::string read;
    std::string chunk;
    EXPECT_TRUE(eventually([&] {
        // An empty send pushes out what is pending; the inner loop drains until nothing is
        // available or the peer closed, and the wait ends once 4194304 + 4 bytes have arrived.
        c.client->send({});
        while (c.server->receive(chunk, 65536) && !chunk.empty()) read += chunk;
        return read.size() == big.size() + 4;
    })) << read.size();
    EXPECT_FALSE(c.client->has_pending_output());
    EXPECT_EQ(read, big + "tail");
}

TEST(socket, datagrams_carry_their_source) {
    settings_restorer restore;
    auto a = mirn::object<mirn::socket>(new mirn::socket(socket_kind::datagram, INADDR_LOOPBACK, 0));
    auto b = mirn::object<mirn::socket>(new mirn::socket(socket_kind::datagram, INADDR_LOOPBACK, 0));
    // listen(0) is called on each datagram socket before its port is used as a send address.
    a->listen(0);
    b->listen(0);
    ASSERT_TRUE(a->sendto("hello", mirn::ipv4_address(INADDR_LOOPBACK, b->local_port())));
    std::string data;
    sockaddr_in source{};
    ASSERT_TRUE(b->receive(data, 100, source));
    EXPECT_EQ(data, "hello");
    EXPECT_EQ(ntohs(source.sin_port), a->local_port());
    EXPECT_EQ(ntohl(source.sin_addr.s_addr), INADDR_LOOPBACK);

    b->set_nonblocking(true);
    // A non-blocking datagram receive with nothing queued reports false, like the stream case.
    EXPECT_FALSE(b->receive(data, 100, source));

    // A datagram cannot be split like stream output, so a 5-byte "hello" over a 4-byte maximum
    // write is refused with 20004 instead of being sent in pieces.
    mirn::socket_settings::set_max_write_size(4);
    try {
        a->sendto("hello", mirn::ipv4_address(INADDR_LOOPBACK, b->local_port()));
        FAIL() << "an oversized datagram was sent";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20004);
        EXPECT_EQ(e.description(), "runtime error: packet size to large");
    }
}

TEST(socket, failed_calls_name_the_call_and_the_reason) {
    // The second socket is given the first one's port; its listen has to bind that port and fails,
    // and the system error comes back directly, not wrapped.
    auto first = listening_socket();
    auto second = stream_socket(first->local_port());
    try {
        second->listen(1);
        FAIL() << "two sockets bound one port";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 22017);
        EXPECT_EQ(e.description(),
                  "socket function bind failed with error code 98, reason: Address already in use");
    }
}

TEST(socket, misuse_is_refused) {
    struct misuse_case {
        const char* what;
        std::function<void()> call;
        int code;
    };
    auto s = stream_socket();
    std::string data;
    // Each case is a call that must throw a mirn::exception with the given code: an unknown socket
    // kind, a receive with no room, a zero maximum write and an accept on a socket that is not
    // listening.
    const misuse_case cases[] = {
        {"unknown kind", [] { mirn::socket(static_cast<socket_kind>(7), INADDR_LOOPBACK, 0); },
         20005},
        {"receive without room", [&] { s->receive(data, 0); }, 20003},
        {"zero maximum write", [] { mirn::socket_settings::set_max_write_size(0); }, 20003},
        {"accept on a socket that does not listen", [&] { s->accept(); }, 22017},
    };
    for (const misuse_case& c : cases) {
        try {
            c.call();
            // ADD_FAILURE instead of FAIL so one case that does not throw still lets the loop
            // check the remaining cases.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const mirn::exception& e) {
            EXPECT_EQ(e.code(), c.code) << c.what << ": " << e.full_text();
        }
    }
    // The refused set_max_write_size(0) must leave the process-wide maximum unchanged at
    // 2147483647 (INT_MAX); this test keeps no settings_restorer.
    EXPECT_EQ(mirn::socket_settings::max_write_size(), 2147483647);
}

TEST(socket, non_blocking_accept_without_a_connection_gives_an_empty_handle) {
    auto listener = listening_socket();
    listener->set_nonblocking(true);
    // Without a waiting connection a non-blocking accept returns an empty handle instead of
    // throwing.
    EXPECT_FALSE(listener->accept().valid());
}

TEST(socket, new_stream_sockets_get_the_settings_and_apply_reaches_open_ones) {
    settings_restorer restore;
    auto before = stream_socket();
    EXPECT_EQ(int_option(before->handle(), IPPROTO_TCP, TCP_NODELAY), 0);

    mirn::socket_settings::set_no_delay(true);
    mirn::socket_settings::set_send_buffer_size(65536);
    auto after = stream_socket();
    EXPECT_NE(int_option(after->handle(), IPPROTO_TCP, TCP_NODELAY), 0);
    // At least rather than equal, since the kernel may report a larger send buffer than the one
    // asked for.
    EXPECT_GE(int_option(after->handle(), SOL_SOCKET, SO_SNDBUF), 65536);

    // apply_to_all runs the given setter on every tracked live handle, so sockets made before a
    // change catch up; setting false and applying again clears it on both.
    mirn::socket_settings::apply_to_all(&mirn::socket_settings::apply_no_delay);
    EXPECT_NE(int_option(before->handle(), IPPROTO_TCP, TCP_NODELAY), 0);
    mirn::socket_settings::set_no_delay(false);
    mirn::socket_settings::apply_to_all(&mirn::socket_settings::apply_no_delay);
    EXPECT_EQ(int_option(before->handle(), IPPROTO_TCP, TCP_NODELAY), 0);
    EXPECT_EQ(int_option(after->handle(), IPPROTO_TCP, TCP_NODELAY), 0);
}

TEST(socket, apply_to_all_goes_on_past_a_failing_socket) {
    auto a = stream_socket();
    auto b = stream_socket();
    // Static so the capture-less lambda can reach it; other live sockets of the process may be
    // reached too, so only the presence of a and b is checked.
    static std::vector<int> reached;
    reached.clear();
    mirn::socket_settings::apply_to_all([](int handle) {
        reached.push_back(handle);
        // Each call throws, yet both handles must appear, so one failing socket does not stop the
        // walk.
        throw mirn::exception("test setter", 20004, nullptr, {"refused"});
    });
    EXPECT_NE(std::find(reached.begin(), reached.end(), a->handle()), reached.end());
    EXPECT_NE(std::find(reached.begin(), reached.end(), b->handle()), reached.end());
}

TEST(socket, live_stream_handles_are_tracked_until_destruction) {
    const std::size_t before = mirn::socket_settings::live_handle_count();
    {
        auto s = stream_socket();
        auto d = mirn::object<mirn::socket>(
            new mirn::socket(socket_kind::datagram, INADDR_LOOPBACK, 0));
        // Only stream handles are counted: the datagram socket d leaves the count at before + 1.
        EXPECT_EQ(mirn::socket_settings::live_handle_count(), before + 1);
    }
    EXPECT_EQ(mirn::socket_settings::live_handle_count(), before);
}

// Lines from the debug callback; g_log_lock guards the vector because both capture_log and the
// test touch it.
std::mutex g_log_lock;
std::vector<std::string> g_log_lines;

void capture_log(const char* message) {
    std::lock_guard guard(g_log_lock);
    g_log_lines.emplace_back(message);
}

TEST(socket, creation_and_destruction_log_the_object_count) {
    {
        std::lock_guard guard(g_log_lock);
        g_log_lines.clear();
    }
    mirn::set_debug_callback(&capture_log);
    const long before = mirn::socket::object_count();
    {
        auto s = stream_socket();
        EXPECT_EQ(mirn::socket::object_count(), before + 1);
    }
    // The callback is removed before the checks so later logging is not captured; the two expected
    // lines are the count right after creating the socket and right after destroying it.
    mirn::set_debug_callback(nullptr);
    EXPECT_EQ(mirn::socket::object_count(), before);

    std::lock_guard guard(g_log_lock);
    const auto has = [](const std::string& line) {
        return std::find(g_log_lines.begin(), g_log_lines.end(), line) != g_log_lines.end();
    };
    EXPECT_TRUE(has("socket: socket objects count: " + std::to_string(before + 1)));
    EXPECT_TRUE(has("socket: socket objects count: " + std::to_string(before)));
}

}  // namespace
