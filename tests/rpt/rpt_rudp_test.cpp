/*
 * Tests rptRUDP against an echo server on a loopback UDP port. The server is built from the same
 * mirn::rudp engine and run on the process's socket poller. The tests cover ordered transfer of
 * many sends, closing twice, and a server reset that breaks the transport. They also cover a sink
 * that drops its transport handle from inside the broken event, and a connect to a port that never
 * answers. Events arrive on the poller thread, so checks wait with eventually.
 */
#include "rpt/rpt_rudp.h"

#include <gtest/gtest.h>
#include <netinet/in.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/library_lock.h"
#include "rpt/network.h"
#include "socket_test_support.h"

namespace {

using namespace socket_test;

// A reliable-UDP server on a loopback port that sends back what it gets,
// run by the process's poller like the transport itself.
class echo_server : private mirn::datagram_out,
                    private mirn::rudp_sink,
                    private mirn::udp_receiver {
public:
    // The engine sends through this object and reports peer events to it, using default limits. It
    // takes ids from the counter, so the first id is 101. Port 0 lets the system choose the port
    // that address() reports.
    echo_server()
        : handler_(new mirn::udp_handler(mirn::socket_poller())),
          engine_(static_cast<mirn::datagram_out&>(*this), static_cast<mirn::rudp_sink&>(*this),
                  {}, [this] { return ++next_id_; }) {
        handler_->open(0, this);
    }
    ~echo_server() override { handler_->close(); }

    mirn::udp_address address() const { return {INADDR_LOOPBACK, handler_->local_port()}; }
    std::size_t clients() const {
        // The engine is also driven from the poller's callbacks below, so the test thread takes
        // the library guard before reading it.
        mirn::library_guard guard;
        return engine_.client_count();
    }
    // Resets every connection, as a server that restarts would.
    void reset_all() {
        mirn::library_guard guard;
        // ids_ keeps every id ever added, including ids already removed.
        for (const std::uint64_t id : ids_) engine_.remove_client(id, "test reset");
    }

private:
    void send_datagram(const mirn::udp_address& to, const std::string& datagram) override {
        handler_->sendto(to, datagram);
    }
    void peer_added(std::uint64_t id, const mirn::udp_address&) override { ids_.push_back(id); }
    void attempt_ended(std::uint64_t, std::optional<std::uint64_t>) override {}
    void peer_removed(std::uint64_t, const std::string&) override {}
    // Echoes the payload back on the same connection; returning true accepts it.
    bool peer_received(std::uint64_t id, std::string& payload) override {
        engine_.send(id, payload, mirn::rudp_now_us());
        return true;
    }
    void peer_ready(std::uint64_t) override {}
    void datagram_arrived(std::string_view bytes, const mirn::udp_address& from) override {
        // Incoming bytes go to the engine with the current time. Acknowledgements go out when the
        // poller reports the batch done, through flush_acks.
        engine_.receive(bytes, from, mirn::rudp_now_us());
    }
    void batch_done() override { engine_.flush_acks(mirn::rudp_now_us()); }

    const mirn::object<mirn::udp_handler> handler_;
    mirn::rudp engine_;
    std::uint64_t next_id_ = 100;
    std::vector<std::uint64_t> ids_;
};

TEST(RptRudp, ConnectsSendsAndReceivesInOrder) {
    echo_server server;
    mirn::object<recording_sink> sink(new recording_sink);
    mirn::object<rptRUDP> transport(new rptRUDP(sink));
    transport->connect(5, server.address());
    std::string sent;
    for (int i = 0; i < 200; ++i) {
        // Lengths run from 1 to at most 3000 bytes. For example, i = 81 gives 1 + 2997 % 3000 =
        // 2998 bytes of 'd'.
        const std::string piece(1 + (i * 37) % 3000, static_cast<char>('a' + i % 26));
        transport->send(piece);
        sent += piece;
    }
    // Waits for at least as many bytes as were sent, then compares the whole stream, so order is
    // checked too.
    ASSERT_TRUE(eventually([&] { return sink->data().size() >= sent.size(); }));
    EXPECT_TRUE(sink->data() == sent);
    EXPECT_GT(sink->ready_count(), 0);
    transport->close();
    // The second close must not throw.
    transport->close();
    EXPECT_TRUE(eventually([&] { return server.clients() == 0; })) << "close sends RST";
    EXPECT_THROW(transport->send("late"), mirn::exception);
    // A close made by this end is not reported as broken.
    EXPECT_EQ(sink->broken_count(), 0);
}

TEST(RptRudp, ServerResetBreaksTheTransport) {
    echo_server server;
    mirn::object<recording_sink> sink(new recording_sink);
    mirn::object<rptRUDP> transport(new rptRUDP(sink));
    transport->connect(5, server.address());
    // The server removes every connection, which reaches the client as a reset.
    server.reset_all();
    ASSERT_TRUE(eventually([&] { return sink->broken_count() == 1; }));
    try {
        transport->send("after the reset");
        FAIL() << "send after the reset did not throw";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20005);
        // The description names the method that refused.
        EXPECT_NE(e.description().find("mirn::rptRUDP::send"), std::string::npos) << e.description();
    }
    transport->close();
}

// Lets go of the transport when told that it broke, as a channel does.
class releasing_sink : public recording_sink {
public:
    // Drops the transport handle under the library guard, from inside the transport's own broken
    // event.
    void broken() override {
        recording_sink::broken();
        mirn::library_guard guard;
        transport.reset();
    }
    mirn::object<rptRUDP> transport;
};

TEST(RptRudp, TransportReleasedFromItsBrokenEventEndsCleanly) {
    echo_server server;
    mirn::object<releasing_sink> sink(new releasing_sink);
    {
        mirn::object<rptRUDP> transport(new rptRUDP(sink));
        transport->connect(5, server.address());
        mirn::library_guard guard;
        sink->transport = transport;
    }
    // The RST arrives on the poller thread; the sink drops the last handle
    // there, inside the transport's own event.
    server.reset_all();
    ASSERT_TRUE(eventually([&] { return sink->broken_count() == 1; }));
    // The poller goes on serving other sockets.
    mirn::object<recording_sink> other_sink(new recording_sink);
    // A second transport on the same server checks that the poller still runs after that release.
    mirn::object<rptRUDP> other(new rptRUDP(other_sink));
    other->connect(5, server.address());
    other->send("still served");
    EXPECT_TRUE(eventually([&] { return other_sink->data() == "still served"; }));
    other->close();
}

TEST(RptRudp, ConnectToASilentPortFailsAtItsDeadline) {
    // A bound socket that never answers.
    mirn::object<mirn::socket> silent(new mirn::socket(mirn::socket_kind::datagram, INADDR_LOOPBACK, 0));
    silent->listen(0);
    mirn::object<recording_sink> sink(new recording_sink);
    mirn::object<rptRUDP> transport(new rptRUDP(sink));
    try {
        // Nothing answers, so connect throws once its deadline passes.
        transport->connect(3, {INADDR_LOOPBACK, silent->local_port()});
        FAIL() << "connect to a silent port succeeded";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20005);
        EXPECT_NE(e.description().find("mirn::rptRUDP::connect"), std::string::npos) << e.description();
    }
    // The SYN was repeated while it waited.
    std::string datagram;
    sockaddr_in from{};
    int syns = 0;
    // Non-blocking, so the loop stops when no datagram is queued; each one read is a connect
    // attempt from the transport.
    silent->set_nonblocking(true);
    while (silent->receive(datagram, 2048, from)) ++syns;
    // At least two means the SYN was sent again before the deadline.
    EXPECT_GE(syns, 2);
}

}  // namespace
