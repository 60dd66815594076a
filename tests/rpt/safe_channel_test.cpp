// rptSafeChannel driven by hand over memory links (the init exchange, wire
// format, acknowledgements, resending after breaks at awkward moments, old
// and raw peers, bad input) and with its threads (start, stop, reconnect).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/packet.h"
#include "rpt/safe_channel_limits.h"
#include "rpt/safe_channel_messages.h"
#include "rpt/safe_link.h"
#include "recording_transport.h"
#include "safe_channel_test_support.h"

namespace {

using namespace safe_test;

// The number prefix makes each packet unique, and the letters continue from it, e.g. numbered(3,
// 5) is "3:fgh". A size below the prefix length still returns the whole prefix.
std::string numbered(int i, std::size_t size) {
    std::string bytes = std::to_string(i) + ":";
    while (bytes.size() < size) bytes += static_cast<char>('a' + (i + bytes.size()) % 26);
    return bytes;
}

// Leaves out the initial message on init_channel, so that only the packets a test sent remain.
std::vector<received_packet> data_packets(const side& s) {
    std::vector<received_packet> data;
    for (const auto& p : s.app->packets()) {
        if (p.channel != init_channel) data.push_back(p);
    }
    return data;
}

// Queues `count` numbered packets of growing size on channels 5 and 6.
std::vector<received_packet> queue_numbered(side& s, int count, std::size_t step) {
    std::vector<received_packet> sent;
    for (int i = 0; i < count; ++i) {
        // Even i go to channel 5 and odd i to channel 6, and packet i has i * step bytes, so
        // packet 0 is only its prefix and later ones pass 1024 and are cut into pieces.
        received_packet p{5 + i % 2, numbered(i, i * step)};
        s.channel->send(p.channel, p.bytes);
        sent.push_back(p);
    }
    return sent;
}

std::vector<received_packet> on_channel(const std::vector<received_packet>& all, int channel) {
    std::vector<received_packet> on;
    for (const auto& p : all) {
        if (p.channel == channel) on.push_back(p);
    }
    return on;
}

// Order is compared only within each channel, because channels take turns and may interleave
// differently on the wire.
void expect_same_per_channel(const std::vector<received_packet>& got,
                             const std::vector<received_packet>& sent) {
    for (int channel : {5, 6}) {
        EXPECT_EQ(on_channel(got, channel), on_channel(sent, channel)) << "channel " << channel;
    }
}

TEST(SafeChannel, InitExchangeStartsEveryTransport) {
    manual_pair pair;
    pair.connect();
    // take(1) returns the bytes on their way to side 1; the client sends nothing but its init
    // until the desk replies.
    const auto client_first = split_frames(pair.link->take(1));
    ASSERT_EQ(client_first.size(), 1u);
    EXPECT_EQ(client_first[0], (received_packet{control_channel, rpt::make_init(0, true)}));
    // The init is put back on the link and delivered, so the desk answers it with its own init.
    pair.link->inject(1, frame(control_channel, client_first[0].bytes));
    pair.link->deliver(1);
    const auto desk_reply = split_frames(pair.link->take(0));
    ASSERT_EQ(desk_reply.size(), 1u);
    EXPECT_EQ(desk_reply[0], (received_packet{control_channel, rpt::make_init(0, true)}));
    pair.link->inject(0, frame(control_channel, desk_reply[0].bytes));
    pair.settle();

    // The desk hands its app only the client's initial message, and the client reports "connected"
    // just once.
    EXPECT_EQ(pair.desk.app->packets(),
              (std::vector<received_packet>{{init_channel, "version 3.0.4"}}));
    EXPECT_TRUE(pair.client.channel->stats().use_fragmenter);
    EXPECT_TRUE(pair.desk.channel->stats().use_fragmenter);
    EXPECT_EQ(pair.client.app->statuses(), (std::vector<std::string>{"connected"}));
}

TEST(SafeChannel, PacketsOfUpTo1024BytesGoWholeLongerOnesInPieces) {
    manual_pair pair;
    pair.connect();
    pair.settle();
    pair.client.channel->send(5, std::string(1024, 'a'));
    pair.client.channel->send(5, std::string(1025, 'b'));
    pair.client.channel->send(init_channel, std::string(3000, 'c'));
    pair.client.channel->send_pending();
    const std::string wire = pair.link->take(1);
    const auto frames = split_frames(wire);
    // Channels take turns; the init channel's packet is never cut.
    EXPECT_EQ(frames, (std::vector<received_packet>{
                          {5, with_trailer(std::string(1024, 'a'), 0)},
                          {init_channel, std::string(3000, 'c')},
                          {5, with_trailer(std::string(1024, 'b'), 1)},
                          {5, with_trailer("b", 2)},
                      }));

    pair.link->inject(1, wire);
    pair.settle();
    EXPECT_EQ(data_packets(pair.desk), (std::vector<received_packet>{
                                           {5, std::string(1024, 'a')}, {5, std::string(1025, 'b')}}));
}

TEST(SafeChannel, PacketsQueuedBeforeTheFirstTransportArriveIntact) {
    manual_pair pair;
    // Both sides queue packets of up to 4500 bytes before any transport exists, so some are sent
    // in pieces on the first link.
    const auto from_client = queue_numbered(pair.client, 6, 900);
    const auto from_desk = queue_numbered(pair.desk, 6, 700);
    pair.connect();
    pair.settle();
    expect_same_per_channel(data_packets(pair.desk), from_client);
    expect_same_per_channel(data_packets(pair.client), from_desk);
}

TEST(SafeChannel, Every50thDataPacketIsAcknowledgedOnce) {
    manual_pair pair;
    pair.connect();
    pair.settle();  // the initial message is the desk's first data packet
    // With the initial message these 48 packets make 49 for the desk, one short of an
    // acknowledgement.
    for (int i = 0; i < 48; ++i) pair.client.channel->send(5, "x");
    pair.client.channel->send_pending();
    pair.link->deliver(1);
    EXPECT_TRUE(pair.link->take(0).empty());

    pair.client.channel->send(5, "y");  // the desk's 50th
    pair.client.channel->send_pending();
    pair.link->deliver(1);
    const std::string acknowledgement = pair.link->take(0);
    EXPECT_EQ(split_frames(acknowledgement),
              (std::vector<received_packet>{{control_channel, rpt::make_rcount(50)}}));
    // The 50 packets the client keeps are its initial message and the 49 sent since; the
    // acknowledgement releases all of them.
    EXPECT_EQ(pair.client.channel->stats().retained_packets, 50u);
    pair.link->inject(0, acknowledgement);
    pair.link->deliver(0);
    EXPECT_EQ(pair.client.channel->stats().retained_packets, 0u);
    EXPECT_EQ(pair.client.channel->stats().retained_bytes, 0u);
}

// Sends packets both ways, lets `cut` bytes reach the desk and the client's
// share of the desk's bytes, breaks, reconnects and checks that everything
// arrives exactly once, in order.
void break_and_resume(std::size_t cut) {
    manual_pair pair;
    pair.connect();
    pair.settle();
    const auto from_client = queue_numbered(pair.client, 30, 400);
    const auto from_desk = queue_numbered(pair.desk, 30, 300);
    pair.client.channel->send_pending();
    pair.desk.channel->send_pending();
    // The desk gets `cut` bytes and the client half as many before the link breaks, so each side
    // resends a different remainder.
    pair.link->deliver(1, cut);
    pair.link->deliver(0, cut / 2);
    pair.link->break_now();

    pair.connect();
    pair.settle();
    expect_same_per_channel(data_packets(pair.desk), from_client);
    expect_same_per_channel(data_packets(pair.client), from_desk);
    // No leftover pieces may stay in the client's reassembly buffer after the resend.
    EXPECT_EQ(pair.client.channel->stats().reassembly_bytes, 0u);
}

TEST(SafeChannel, ABreakAnywhereLosesAndRepeatsNothing) {
    // Cuts fall before the first frame, inside a header, inside fragments of
    // large packets, on frame boundaries and after everything.
    for (std::size_t cut : {0u, 2u, 5u, 1033u, 1040u, 40000u, 77777u, 150000u, 10000000u}) {
        SCOPED_TRACE(cut);
        break_and_resume(cut);
    }
}

TEST(SafeChannel, ABreakInTheMiddleOfAFragmentedPacketResumesIt) {
    manual_pair pair;
    pair.connect();
    pair.settle();
    const std::string big = numbered(1, 100000);
    pair.client.channel->send(5, big);
    pair.client.channel->send_pending();
    pair.link->deliver(1, 50000);
    // The desk holds a partly rebuilt packet when the link breaks; after the resend it must hand
    // over the packet once and empty the buffer.
    EXPECT_GT(pair.desk.channel->stats().reassembly_bytes, 40000u);
    pair.link->break_now();

    pair.connect();
    pair.settle();
    EXPECT_EQ(data_packets(pair.desk), (std::vector<received_packet>{{5, big}}));
    EXPECT_EQ(pair.desk.channel->stats().reassembly_bytes, 0u);
}

TEST(SafeChannel, BreaksDuringTheInitExchange) {
    enum class lost { client_init, desk_init, resent_packets };
    // The second transport breaks before the desk sees the client's init, after the desk answers
    // it, or after 3000 bytes of resent packets reach the client; a third transport must still
    // deliver everything once.
    for (lost what : {lost::client_init, lost::desk_init, lost::resent_packets}) {
        SCOPED_TRACE(static_cast<int>(what));
        manual_pair pair;
        pair.connect();
        pair.settle();
        const auto from_client = queue_numbered(pair.client, 10, 500);
        const auto from_desk = queue_numbered(pair.desk, 10, 500);
        pair.client.channel->send_pending();
        pair.desk.channel->send_pending();
        pair.link->break_now();  // everything sent so far is lost

        pair.connect();
        if (what != lost::client_init) {
            pair.link->deliver(1);  // the desk has the client's init and answers
            if (what == lost::resent_packets) pair.link->deliver(0, 3000);
        }
        pair.link->break_now();

        pair.connect();
        pair.settle();
        expect_same_per_channel(data_packets(pair.desk), from_client);
        expect_same_per_channel(data_packets(pair.client), from_desk);
    }
}

TEST(SafeChannel, ABreakRightAfterAnAcknowledgement) {
    for (bool acknowledgement_arrives : {false, true}) {
        SCOPED_TRACE(acknowledgement_arrives);
        manual_pair pair;
        pair.connect();
        pair.settle();
        std::vector<received_packet> sent;
        // With the initial message, these 52 packets reach the desk's acknowledgement count of 50
        // partway through; whether or not that acknowledgement arrives, each packet must appear
        // exactly once after the reconnect.
        for (int i = 0; i < 52; ++i) {
            sent.push_back({5, numbered(i, 10)});
            pair.client.channel->send(5, sent.back().bytes);
        }
        pair.client.channel->send_pending();
        pair.link->deliver(1);  // the desk counts 50 with the initial message: rcount 50
        if (acknowledgement_arrives) pair.link->deliver(0);
        pair.link->break_now();
        pair.connect();
        pair.settle();
        EXPECT_EQ(data_packets(pair.desk), sent);
    }
}

TEST(SafeChannel, QueuedPacketsThatWereNeverSentGoOnTheNextTransport) {
    manual_pair pair;
    pair.connect();
    pair.settle();
    // The packets are queued but send_pending is never called before the break, so the first
    // transport never carries them.
    const auto from_client = queue_numbered(pair.client, 8, 800);
    pair.link->break_now();
    pair.connect();
    pair.settle();
    expect_same_per_channel(data_packets(pair.desk), from_client);
}

TEST(SafeChannel, APeerWithoutInitIsAnOldPeer) {
    side client = make_side();
    client.channel->prepare(true, init_channel, "version 3.0.4");
    memory_link link;
    client.channel->attach_channel(channel_on(link, 0, client.channel));
    link.take(1);  // the client's init, which an old peer ignores
    // A data frame that arrives with no init before it marks the peer as old.
    link.inject(0, frame(7, "hello"));
    link.deliver(0);
    EXPECT_TRUE(client.channel->stats().old_peer);
    EXPECT_EQ(client.app->packets(), (std::vector<received_packet>{{7, "hello"}}));

    // 2000 bytes still goes as one frame, because an old peer gets no pieces.
    client.channel->send(5, std::string(2000, 'q'));
    client.channel->send_pending();
    // No trailers, nothing kept for resending.
    EXPECT_EQ(split_frames(link.take(1)),
              (std::vector<received_packet>{{init_channel, "version 3.0.4"},
                                            {5, std::string(2000, 'q')}}));
    EXPECT_EQ(client.channel->stats().retained_packets, 0u);
    link.break_now();
}

TEST(SafeChannel, AnRfbPeerGetsRawPassThrough) {
    side desk = make_side();
    desk.channel->prepare(false, init_channel, "");
    // This queued packet is dropped once the peer turns out to be raw, which leaves queued_bytes
    // at 0.
    desk.channel->send(5, "queued before");
    memory_link link;
    desk.channel->attach_channel(channel_on(link, 1, desk.channel));
    link.inject(1, "RFB 003.008\n");
    link.deliver(1);
    EXPECT_EQ(desk.app->raw(), "RFB 003.008\n");
    EXPECT_TRUE(desk.channel->stats().old_peer);
    EXPECT_EQ(desk.channel->stats().queued_bytes, 0u);

    // send_raw bytes reach the link unframed.
    desk.channel->send_raw("RFB 003.008\n");
    desk.channel->send_pending();
    EXPECT_EQ(link.take(0), "RFB 003.008\n");
    link.break_now();
}

// A desk that has finished the init exchange with a scripted client.
struct scripted_desk {
    // Side 1 is the desk. Its reply to the scripted init is taken off the link and discarded, so
    // tests see only what comes afterwards.
    side desk = make_side();
    memory_link link;

    scripted_desk() {
        desk.channel->prepare(false, init_channel, "");
        desk.channel->attach_channel(channel_on(link, 1, desk.channel));
        peer_sends(frame(control_channel, rpt::make_init(0, true)));
        link.take(0);
    }
    ~scripted_desk() { link.break_now(); }

    void peer_sends(const std::string& bytes) {
        link.inject(1, bytes);
        link.deliver(1);
    }
};

TEST(SafeChannel, BadInputClosesTheTransportAndCountsNothing) {
    struct bad_case {
        const char* what;
        std::string bytes;
    };
    // A control message of unknown kind, which the desk must ignore rather than close on.
    mirn::packet unknown;
    mirn::push(unknown, "hello");
    mirn::packet truncated_init;
    mirn::push(truncated_init, std::uint64_t{3});
    mirn::push(truncated_init, "init");
    const bad_case cases[] = {
        {"truncated init", frame(control_channel, truncated_init)},
        {"bad rcount", frame(control_channel, std::string("\x09rcount\x06\x01", 9))},
        {"second init", frame(control_channel, rpt::make_init(0, true))},
        {"data without trailer", frame(5, "")},
        {"trailer with flag 7", frame(5, std::string("ab\x07\x01\x01", 5))},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.what);
        scripted_desk script;
        // A fresh desk for each case gets an ignored control message and one good packet, then the
        // bad bytes; the good packet must stay the only one counted and delivered.
        script.peer_sends(frame(control_channel, unknown));  // ignored
        script.peer_sends(frame(5, with_trailer("fine", 0)));
        ASSERT_FALSE(script.link.closed(1));
        script.peer_sends(c.bytes);
        EXPECT_TRUE(script.link.closed(1));
        EXPECT_EQ(script.desk.channel->stats().received, 1u);
        EXPECT_EQ(script.desk.app->packets(), (std::vector<received_packet>{{5, "fine"}}));
    }
}

// Pieces chosen one by one go out several to a lower send, each still its own
// frame with its trailer; a transport that does not report `ready` gets no
// more than the flow window (plus the batch that crossed it).
// A transport that records each lower send under `desk`'s safe channel, after
// the client's init.
mirn::object<transport_test::recording_transport> attach_recorder(side& desk,
                                                                  mirn::object<rptChannel>& channel) {
    // `channel` is passed back so the test can close it at the end; the client's init is delivered
    // last so the desk treats the exchange as done.
    mirn::object<transport_test::recording_transport> transport(
        new transport_test::recording_transport);
    channel = mirn::object<rptChannel>(new rptChannel(desk.channel));
    transport->set_sink(channel);
    channel->attach(transport);
    desk.channel->attach_channel(channel);
    transport->deliver(frame(control_channel, rpt::make_init(0, true)));
    return transport;
}

TEST(SafeChannel, PiecesGoInBatchesWithinTheFlowWindow) {
    side desk = make_side();
    desk.channel->prepare(false, init_channel, "");
    mirn::object<rptChannel> channel;
    const auto transport = attach_recorder(desk, channel);
    // Sends made in answer to the init are left out of the batch checks, yet still count against
    // the flow window below.
    const std::size_t init_sends = transport->sent().size();

    const int count = 200;
    for (int i = 0; i < count; ++i) desk.channel->send(5, numbered(i, 1024));
    desk.channel->send_pending();

    auto sends = transport->sent();
    std::size_t bytes = 0;  // everything since attach counts against the window
    for (std::size_t i = 0; i < sends.size(); ++i) {
        bytes += sends[i].size();
        if (i < init_sends) continue;
        EXPECT_GT(split_frames(sends[i]).size(), 1u) << "send " << i;
        // A batch may pass send_batch_bytes by at most 1100 bytes, room for the frame that crossed
        // it.
        EXPECT_LE(sends[i].size(), rpt::send_batch_bytes + 1100) << "send " << i;
    }
    EXPECT_GE(bytes, rpt::flow_window);
    EXPECT_LT(bytes, rpt::flow_window + rpt::send_batch_bytes + 1100);
    EXPECT_GT(desk.channel->stats().queued_bytes, 0u);

    // Each ready report opens the window again, and the round count bounds the loop if the queue
    // never empties.
    for (int round = 0; round < count && desk.channel->stats().queued_bytes > 0; ++round) {
        transport->deliver_ready();
        desk.channel->send_pending();
    }
    sends = transport->sent();
    std::string wire;
    for (std::size_t i = init_sends; i < sends.size(); ++i) wire += sends[i];
    const std::vector<received_packet> frames = split_frames(wire);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Every 1024-byte packet goes whole with trailer 0, in the order sent, and all 200 stay
        // retained because nothing is acknowledged.
        EXPECT_EQ(frames[i], (received_packet{5, with_trailer(numbered(i, 1024), 0)})) << i;
    }
    EXPECT_EQ(desk.channel->stats().retained_packets, static_cast<std::size_t>(count));
    channel->close();
}

// A peer that stops closes its side once it has handed everything over; the
// acknowledgement due meanwhile cannot be sent, but what arrived is read.
TEST(SafeChannel, PacketsThatArriveAfterThePeerClosedAreStillRead) {
    scripted_desk script;
    std::string frames;
    // Sixty packets pass the count of 50 at which an acknowledgement is due, while the peer's end
    // is already closed.
    for (int i = 0; i < 60; ++i) frames += frame(5, with_trailer(numbered(i, 10), 0));
    script.link.inject(1, frames);
    script.link.end(0)->close();
    script.link.deliver(1);
    const auto packets = data_packets(script.desk);
    ASSERT_EQ(packets.size(), 60u);
    EXPECT_EQ(packets.back(), (received_packet{5, numbered(59, 10)}));
}

TEST(SafeChannel, EndlessFragmentsAreCutOffAtTheReassemblyLimit) {
    scripted_desk script;
    const std::string piece = with_trailer(std::string(1024 * 1024, 'f'), 1);
    // Pieces carry trailer 1 and never a last piece, so the packet never completes; the loop ends
    // when the desk closes or the total passes max_packet_size.
    for (std::size_t sent = 0; sent <= rpt::max_packet_size && !script.link.closed(1);
         sent += 1024 * 1024) {
        script.peer_sends(frame(9, piece));
    }
    EXPECT_TRUE(script.link.closed(1));
    EXPECT_LE(script.desk.channel->stats().reassembly_bytes, rpt::max_packet_size);
    EXPECT_TRUE(script.desk.app->packets().empty());
}

TEST(SafeChannel, QueuedBytesCountPacketsUntilTheyAreHandedToTheTransport) {
    side desk = make_side();
    desk.channel->prepare(false, init_channel, "");
    for (int i = 0; i < 3; ++i) desk.channel->send(5, std::string(1000, 'q'));
    // Queued bytes count payload only: 3 × 1000 = 3000, with no framing.
    EXPECT_EQ(desk.channel->queued_bytes(), 3000u);
    EXPECT_EQ(desk.channel->stats().queued_bytes, 3000u);
    desk.channel->send_pending();  // no transport yet: they wait
    EXPECT_EQ(desk.channel->queued_bytes(), 3000u);

    mirn::object<rptChannel> channel;
    attach_recorder(desk, channel);
    desk.channel->send_pending();
    EXPECT_EQ(desk.channel->queued_bytes(), 0u);
    EXPECT_EQ(desk.channel->stats().queued_bytes, 0u);
    // Once handed to the transport, packets move from the queue to the retained set until
    // acknowledged.
    EXPECT_EQ(desk.channel->stats().retained_packets, 3u);
    channel->close();
}

TEST(SafeChannel, RefusesPacketsItCannotCarry) {
    side s = make_side();
    // The control channel is reserved, and a packet one byte over max_packet_size is refused;
    // neither leaves anything queued.
    EXPECT_THROW(s.channel->send(control_channel, "x"), rpt::reserved_channel_e);
    EXPECT_THROW(s.channel->send(5, std::string(rpt::max_packet_size + 1, 'x')), rpt::packet_too_big_e);
    EXPECT_EQ(s.channel->stats().queued_bytes, 0u);
    EXPECT_EQ(s.channel->queued_bytes(), 0u);
}

// ---- with the channel's threads ----

struct started_pair : ::testing::Test {
    memory_relay relay{1};
    side client = make_side();
    side desk = make_side();

    void start(rptChannelFactory* desk_factory = nullptr) {
        // Each app reconnects its own channel when it reports "broken" or "connect_failed".
        client.app->reconnect_on_loss(client.channel.raw());
        desk.app->reconnect_on_loss(desk.channel.raw());
        // The factory, given or made here, is handed to a mirn::object that takes it over.
        if (!desk_factory) desk_factory = new relay_factory(relay, 1);
        desk.channel->start(mirn::object<rptChannelFactory>(desk_factory), false, init_channel, "");
        client.channel->start(mirn::object<rptChannelFactory>(new relay_factory(relay, 0)), true,
                              init_channel, "version 3.0.4");
    }

    ~started_pair() override {
        // Neither side may reconnect once the other has stopped.
        for (side* s : {&client, &desk}) s->app->reconnect_on_loss(nullptr);
        for (side* s : {&client, &desk}) {
            // stop(0) sets no wait for queued packets; each thread then gets up to 30000 to end.
            s->channel->stop(0);
            EXPECT_TRUE(s->channel->wait_thread_end(30000));
        }
    }
};

TEST_F(started_pair, StopWaitsUntilQueuedPacketsAreSent) {
    start();
    const auto from_client = queue_numbered(client, 40, 2000);
    // The client is stopping for good, so the desk is kept from reconnecting to a client that will
    // not come back.
    desk.app->reconnect_on_loss(nullptr);  // the desk would wait for the client to rejoin
    // The client's stop waits up to 30000 for its queue to drain, so all 40 packets reach the desk
    // before "stopped".
    client.channel->stop(30000);
    ASSERT_TRUE(eventually([&] { return client.app->status_count("stopped") == 1; }));
    ASSERT_TRUE(eventually([&] { return data_packets(desk).size() == from_client.size(); }));
    expect_same_per_channel(data_packets(desk), from_client);
    EXPECT_EQ(client.channel->state(), rptSafeChannel::state_stopped);
    EXPECT_TRUE(client.channel->wait_thread_end(30000));
    EXPECT_EQ(client.app->statuses(), (std::vector<std::string>{"connected", "stopped"}));
}

TEST_F(started_pair, BreaksAreReportedAndTheApplicationReconnects) {
    start();
    // The client's initial message at the desk shows that the init exchange finished.
    ASSERT_TRUE(eventually([&] { return desk.app->packets().size() == 1; }));
    for (int round = 0; round < 3; ++round) {
        // Each packet is sent just after a break, so it goes out on a transport that the app's
        // reconnect brings up.
        relay.break_current();
        client.channel->send(5, numbered(round, 5000));
    }
    ASSERT_TRUE(eventually([&] { return data_packets(desk).size() == 3; }));
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(data_packets(desk)[round], (received_packet{5, numbered(round, 5000)}));
    }
    EXPECT_GE(client.app->status_count("broken"), 1);
    EXPECT_GE(client.app->status_count("connected"), 2);
}

TEST_F(started_pair, ReconnectWhileAttachedStopsTheTransportFirst) {
    start();
    ASSERT_TRUE(eventually([&] { return desk.app->packets().size() == 1; }));
    // reconnect ends the attached transport, which shows as one "broken", and the app then
    // reconnects.
    client.channel->reconnect();
    ASSERT_TRUE(eventually([&] { return client.app->status_count("broken") == 1; }));
    client.channel->send(6, "after the pause");
    ASSERT_TRUE(eventually([&] { return data_packets(desk).size() == 1; }));
    EXPECT_EQ(data_packets(desk)[0], (received_packet{6, "after the pause"}));
}

// Hands out one transport that broke before the channel listened to it, then
// links of the relay.
class dead_first_factory : public relay_factory {
public:
    using relay_factory::relay_factory;
    mirn::object<rptChannel> get_channel(mirn::object<rptChannelSink> sink) override {
        // Only the first call returns the dead transport; later calls get relay links.
        if (dead_handed_) return relay_factory::get_channel(std::move(sink));
        dead_handed_ = true;
        memory_link dead;
        // The link is broken before the channel over it is returned, so the safe channel never
        // sees it alive.
        dead.break_now();
        return channel_over(dead.end(1), std::move(sink));
    }

private:
    bool dead_handed_ = false;  // only the send thread calls the factory
};

// The desk sends nothing until the client's init arrives: a transport that
// broke before the desk took it must still be reported, or the desk waits on
// it for ever while the client finds nobody to join.
TEST_F(started_pair, ATransportDeadOnArrivalIsReportedAndReplaced) {
    // The desk's first transport is already dead, so the client can join only after the desk
    // reports the failure and reconnects.
    start(new dead_first_factory(relay, 1));
    ASSERT_TRUE(eventually([&] { return desk.app->packets().size() == 1; }));
    EXPECT_EQ(desk.app->packets()[0], (received_packet{init_channel, "version 3.0.4"}));
    // The channel over the dead transport is closed before the factory can
    // attach it, so the factory fails.
    EXPECT_EQ(desk.app->statuses(), (std::vector<std::string>{"connect_failed", "connected"}));
}

TEST(SafeChannelThread, FactoryFailuresAreReported) {
    for (bool cancel : {false, true}) {
        side s = make_side();
        // A failing factory reports "connect_cancelled" when `cancel` is set and "connect_failed"
        // otherwise, and the channel stays idle.
        s.channel->start(mirn::object<rptChannelFactory>(new failing_factory(cancel)), true,
                         init_channel, "version 3.0.4");
        const std::string expected = cancel ? "connect_cancelled" : "connect_failed";
        ASSERT_TRUE(eventually([&] { return s.app->status_count(expected) == 1; }));
        EXPECT_EQ(s.channel->state(), rptSafeChannel::state_idle);
        // Nothing can be sent: stop waits for the deadline, then ends.
        s.channel->send(5, "stuck");
        // With no transport the packet cannot go, so stop ends only when its 200 deadline passes.
        s.channel->stop(200);
        ASSERT_TRUE(eventually([&] { return s.app->status_count("stopped") == 1; }));
        EXPECT_TRUE(s.channel->wait_thread_end(30000));
        s.channel->stop(200);  // later calls change nothing
        EXPECT_EQ(s.channel->state(), rptSafeChannel::state_stopped);
    }
}

}  // namespace
