/*
 * Tests the reliable-UDP datagram codec and engine. The codec tests build expected bytes with push
 * and check that decode refuses damaged input. The engine tests use a link of two endpoints, desk
 * and relay, whose clock net.now counts microseconds. Each endpoint's sent datagrams wait in its
 * outbox until carry or settle moves them. Tests clear an outbox to drop datagrams, or feed bytes
 * straight to receive, to drive set-up, acknowledgement, NACK and timer resends, windows, resets
 * and idle removal.
 */
#include "rpt/rudp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exception.h"
#include "core/packet.h"
#include "rpt/rudp_window.h"
#include "rudp_test_link.h"

namespace {

using mirn::decode_datagram;
using mirn::encode_datagram;
using mirn::rudp_datagram;
using mirn::seq_range;
using mirn::window_range;
using rudp_test::desk_address;
using rudp_test::impairment;
using rudp_test::link;
using rudp_test::relay_address;

// The out-of-order bound of the default limits: the widest window announced.
const std::int64_t default_bound = static_cast<std::int64_t>(mirn::rudp_limits{}.max_out_of_order);

// Encodes a data datagram. A sequence of -1 carries no payload and marks ACK-only. Ranges are
// inclusive pairs of first and last, so {0, 2} covers 0, 1 and 2.
std::string data(std::uint64_t id, std::int64_t sequence, std::string payload,
                 std::vector<seq_range> acks = {}, std::vector<seq_range> nacks = {}) {
    rudp_datagram d;
    d.id = id;
    d.sequence = sequence;
    d.payload = std::move(payload);
    d.acks = std::move(acks);
    d.nacks = std::move(nacks);
    return encode_datagram(d);
}

// The datagrams an endpoint sent, decoded, and its outbox emptied.
std::vector<rudp_datagram> take_sent(rudp_test::endpoint& e) {
    std::vector<rudp_datagram> sent;
    // value() throws std::bad_optional_access if an endpoint sent bytes that do not decode,
    // failing the test.
    for (const auto& s : e.outbox) sent.push_back(decode_datagram(s.bytes).value());
    e.outbox.clear();
    return sent;
}

std::string pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // Each seed gives different bytes. For seed 1, i = 0 gives 7 >> 3 = 0, and i = 1 gives 138 >>
    // 3 = 17.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7) >> 3);
    return bytes;
}

TEST(RudpDatagram, LayoutIsAPacketReadFromTheEnd) {
    // Pushed in reverse of the pop order: payload, NACK list, ACK list,
    // sequence, id, flags, kind.
    mirn::packet expected = "hi";
    // The expected bytes mirror data(77, 5, "hi", {{0, 2}}, {{3, 4}}). In push order, each range
    // list is its bounds followed by its count, then come the sequence, id, flags and kind.
    mirn::push(expected, std::int64_t{3});
    mirn::push(expected, std::int64_t{4});
    mirn::push(expected, std::uint32_t{1});
    mirn::push(expected, std::int64_t{0});
    mirn::push(expected, std::int64_t{2});
    mirn::push(expected, std::uint32_t{1});
    mirn::push(expected, std::int64_t{5});
    mirn::push(expected, std::uint64_t{77});
    mirn::push(expected, 0);
    mirn::push(expected, 0);
    EXPECT_EQ(data(77, 5, "hi", {{0, 2}}, {{3, 4}}), expected);

    // A SYN carries the address and id only: no sequence, no ranges and no payload.
    rudp_datagram syn;
    syn.flags = mirn::rudp_flags::syn;
    syn.id = 9;
    syn.address = relay_address;
    mirn::packet syn_expected;
    mirn::push(syn_expected, relay_address.address);
    mirn::push(syn_expected, relay_address.port);
    mirn::push(syn_expected, std::uint64_t{9});
    mirn::push(syn_expected, 1);
    mirn::push(syn_expected, 0);
    EXPECT_EQ(encode_datagram(syn), syn_expected);
    // Decoding gives back the relay's address and the id.
    const auto back = decode_datagram(syn_expected);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->address, relay_address);
    EXPECT_EQ(back->id, 9u);
}

TEST(RudpDatagram, MalformedInputIsRefused) {
    const std::string good = data(77, 5, "hi", {{0, 2}}, {{3, 4}});
    struct bad_case {
        const char* what;
        std::string bytes;
    };
    // Each case must decode to nothing. The cut keeps only the last three bytes, the end a reader
    // starts from. The huge count stands before almost no bytes. The good datagram checked last
    // shows that the refusals come from the damage.
    const std::vector<bad_case> cases = {
        {"empty", ""},
        {"kind not 0", [] { mirn::packet p; mirn::push(p, 0); mirn::push(p, 0); mirn::push(p, std::uint64_t{1}); mirn::push(p, 0); mirn::push(p, 1); return p; }()},
        {"cut in the head", good.substr(good.size() - 3)},
        {"range with last below first", data(1, 5, "x", {{4, 2}})},
        {"payload without data", data(1, -1, "x")},
        {"huge list count", [] { mirn::packet p; mirn::push(p, std::uint32_t{0}); mirn::push(p, std::uint32_t{4000000000u}); mirn::push(p, std::int64_t{1}); mirn::push(p, std::uint64_t{1}); mirn::push(p, 0); mirn::push(p, 0); return p; }()},
        {"bytes after SYN+RST", [] { mirn::packet p = "junk"; mirn::push(p, std::uint64_t{1}); mirn::push(p, 5); mirn::push(p, 0); return p; }()},
    };
    for (const auto& c : cases) EXPECT_FALSE(decode_datagram(c.bytes).has_value()) << c.what;
    EXPECT_TRUE(decode_datagram(good).has_value());
}

TEST(RudpDatagram, NoDatagramExceedsTheLimit) {
    rudp_datagram d;
    // Every field is at its largest: an all-ones id, the largest sequence and a full payload.
    // There are also 20 single-number ACK and 20 single-number NACK ranges, with odd and even
    // numbers interleaved just below INT64_MAX.
    d.id = ~0ull;
    d.sequence = INT64_MAX;
    d.payload = std::string(mirn::max_payload_size, 'x');
    for (int i = 0; i < 20; ++i) {
        d.acks.push_back({INT64_MAX - 40 + 2 * i, INT64_MAX - 40 + 2 * i});
        d.nacks.push_back({INT64_MAX - 41 + 2 * i, INT64_MAX - 41 + 2 * i});
    }
    EXPECT_LE(encode_datagram(d).size(), mirn::max_datagram_size);
}

TEST(RudpEngine, ConnectsAndCarriesBothWays) {
    link net;
    // connect runs the handshake and returns the new id, which the relay reports as added.
    const std::uint64_t id = net.connect();
    ASSERT_NE(id, 0u);
    ASSERT_EQ(net.relay.added, std::vector<std::uint64_t>{id});
    net.desk.engine.send(id, "hello", net.now);
    net.relay.engine.send(id, "world", net.now);
    net.settle();
    EXPECT_EQ(net.relay.received, "hello");
    EXPECT_EQ(net.desk.received, "world");
    // A finished attempt no longer counts.
    EXPECT_EQ(net.desk.engine.attempt_count(), 0u);
}

TEST(RudpEngine, SendsAreCutToDatagramsWithinTheLimit) {
    link net;
    const std::uint64_t id = net.connect();
    const std::string big = pattern(10'000, 1);
    net.desk.engine.send(id, big, net.now);
    // Checked before settle, while the outbox holds the first datagrams of the send.
    for (const auto& s : net.desk.outbox) EXPECT_LE(s.bytes.size(), mirn::max_datagram_size);
    net.settle();
    EXPECT_TRUE(net.relay.received == big);
    // 10,000 bytes arrive as ten payloads.
    EXPECT_EQ(net.relay.pieces.size(), 10u);
}

TEST(RudpEngine, AckOnlyDatagramAppliesOnlyItsRanges) {
    link net;
    const std::uint64_t id = net.connect();
    net.relay.engine.send(id, "abc", net.now);
    // The datagram carrying "abc" is dropped, so sequence 0 stays in flight.
    net.relay.outbox.clear();  // lost
    ASSERT_EQ(net.relay.engine.client(id)->in_flight(), 1u);
    // An ACK-only datagram: sequence -1, an empty payload and one ACK range from 0 to 0.
    net.relay.engine.receive(data(id, -1, "", {{0, 0}}), desk_address, net.now);
    EXPECT_EQ(net.relay.engine.client(id)->in_flight(), 0u);
    EXPECT_EQ(net.relay.received, "");
    net.relay.engine.flush_acks(net.now);
    EXPECT_TRUE(net.relay.outbox.empty()) << "an ACK-only datagram is not acknowledged";
}

TEST(RudpEngine, OutOfOrderIsStoredAckedAndNacked) {
    link net;
    const std::uint64_t id = net.connect();
    // Sequences 0 to 2 arrive in order and are delivered at once; the acknowledgements they caused
    // are cleared.
    for (int s = 0; s < 3; ++s) net.relay.engine.receive(data(id, s, std::to_string(s)), desk_address, net.now);
    net.relay.outbox.clear();
    for (int s : {5, 6, 7}) net.relay.engine.receive(data(id, s, std::to_string(s)), desk_address, net.now);
    // flush_acks sends one ACK-only datagram for what arrived since the last flush.
    net.relay.engine.flush_acks(net.now);
    auto sent = take_sent(net.relay);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sequence, -1);
    // The last range announces the window: the out-of-order bound past 3.
    EXPECT_EQ(sent[0].acks, (std::vector<seq_range>{{0, 2}, {5, 7}, window_range(3 + default_bound)}));
    // The gap 3 to 4 is asked for, and nothing after 2 is delivered while it is open.
    EXPECT_EQ(sent[0].nacks, (std::vector<seq_range>{{3, 4}}));
    EXPECT_EQ(net.relay.received, "012");
    net.relay.engine.receive(data(id, 3, "3"), desk_address, net.now);
    net.relay.engine.receive(data(id, 4, "4"), desk_address, net.now);
    // Filling the gap delivers 3 and 4, then the stored 5 to 7.
    EXPECT_EQ(net.relay.received, "01234567");
    net.relay.engine.flush_acks(net.now);
    sent = take_sent(net.relay);
    ASSERT_EQ(sent.size(), 1u);
    // One range now covers everything, and the window edge moves to 8 plus the bound.
    EXPECT_EQ(sent[0].acks, (std::vector<seq_range>{{0, 7}, window_range(8 + default_bound)}));
    EXPECT_TRUE(sent[0].nacks.empty());
}

TEST(RudpEngine, OutOfOrderBufferIsBounded) {
    mirn::rudp_limits limits;
    limits.max_out_of_order = 50;
    link net(limits);
    const std::uint64_t id = net.connect();
    // With a bound of 50 and nothing yet delivered, 40 lies within the window and is stored. 100
    // lies past it and is dropped without an acknowledgement.
    net.relay.engine.receive(data(id, 40, "in"), desk_address, net.now);
    net.relay.engine.receive(data(id, 100, "beyond"), desk_address, net.now);
    net.relay.engine.flush_acks(net.now);
    const auto sent = take_sent(net.relay);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].acks, (std::vector<seq_range>{{40, 40}, window_range(50)}));
    // Only the gap below the stored 40 is asked for.
    EXPECT_EQ(sent[0].nacks, (std::vector<seq_range>{{0, 39}}));
}

TEST(RudpEngine, NackResendsOnlyWhatIsUnacknowledged) {
    link net;
    const std::uint64_t id = net.connect();
    // Sequences 0 to 4, all dropped on the way.
    for (int i = 0; i < 5; ++i) net.desk.engine.send(id, "p" + std::to_string(i), net.now);
    net.desk.outbox.clear();
    // 10,000 microseconds, so 10 ms pass before the NACK.
    net.now += 10'000;
    // 0-2 acknowledged, then a NACK for 0-4: only 3 and 4 go again.
    net.desk.engine.receive(data(id, -1, "", {{0, 2}}, {{0, 4}}), relay_address, net.now);
    net.desk.engine.flush_acks(net.now);  // resends leave with the batch's flush
    auto sent = take_sent(net.desk);
    // 0 to 2 are acknowledged in the same datagram, so of the NACKed 0 to 4 only 3 and 4 go again.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].sequence, 3);
    EXPECT_EQ(sent[1].sequence, 4);
    EXPECT_EQ(sent[1].payload, "p4");
    // The same NACK again at once: the resent ones are still on their way.
    net.desk.engine.receive(data(id, -1, "", {}, {{3, 4}}), relay_address, net.now);
    // A second NACK at the same instant resends nothing.
    EXPECT_TRUE(net.desk.outbox.empty());
}

TEST(RudpEngine, LossAtTheEndOfABurstIsResentByTheTimer) {
    link net;
    const std::uint64_t id = net.connect();
    // 8000 bytes go as eight datagrams. Keeping five drops the tail, which no later datagram can
    // show to be missing.
    const std::string burst = pattern(8000, 2);
    net.desk.engine.send(id, burst, net.now);
    ASSERT_EQ(net.desk.outbox.size(), 8u);
    net.desk.outbox.resize(5);  // the last three are lost
    net.settle();
    EXPECT_TRUE(net.relay.received == burst);
    ASSERT_NE(net.desk.engine.client(id), nullptr);
    // settle lets the timer fire, and the three lost ones are resent.
    EXPECT_GE(net.desk.engine.client(id)->resent(), 3u);
}

TEST(RudpEngine, LostAcknowledgementOfAWindowsTailIsRecoveredByAProbe) {
    link net;
    const std::uint64_t id = net.connect();
    // A first exchange gives the desk a round-trip measure before the burst.
    net.desk.engine.send(id, "measure the round trip", net.now);
    net.now += 2'000;
    // Two carries: the data to the relay, then its acknowledgement back.
    net.carry();
    net.carry();
    net.desk.engine.send(id, pattern(5000, 6), net.now);
    net.carry();                // the five datagrams arrive
    net.relay.outbox.clear();   // their acknowledgement is lost
    for (int i = 0; i < 40; ++i) {  // 40 ms: far less than the 200 ms timer
        net.now += 1'000;
        net.desk.engine.tick(net.now);
        net.carry();
    }
    ASSERT_NE(net.desk.engine.client(id), nullptr);
    EXPECT_TRUE(net.desk.engine.client(id)->settled());
    // Settled without any timer expiry, so the tail was recovered within those 40 ms.
    EXPECT_EQ(net.desk.engine.client(id)->timer_expiries(), 0u);
}

TEST(RudpEngine, SenderStaysWithinAWindowOfItsOldestUnacknowledged) {
    mirn::rudp_limits limits;
    limits.max_window = 8;
    limits.max_out_of_order = 8;
    link net(limits);
    const std::uint64_t id = net.connect();
    // 30,000 bytes need more datagrams than the window of 8, so the first burst is exactly
    // sequences 0 to 7.
    net.desk.engine.send(id, pattern(30'000, 7), net.now);
    auto first = take_sent(net.desk);
    ASSERT_EQ(first.size(), 8u);
    // All but number 0 arrive and are acknowledged: the window has room by
    // count, yet nothing beyond 0 + 8 may go.
    for (std::size_t i = 1; i < first.size(); ++i) {
        net.relay.engine.receive(encode_datagram(first[i]), desk_address, net.now);
    }
    net.relay.engine.flush_acks(net.now);
    net.carry();
    // With 0 still missing the edge stays at 0 + 8, so anything sent, a resend of 0 included, is
    // below 8.
    for (const auto& d : take_sent(net.desk)) EXPECT_LT(d.sequence, 8);
}

TEST(RudpEngine, ImpairedNetworkDeliversEverythingInOrder) {
    struct impairment_case {
        const char* what;
        impairment how;
    };
    // The labels show each impairment's fields in order: loss, duplicates, reordering.
    const std::vector<impairment_case> cases = {
        {"duplicates", {0, 30, 0}},
        {"reordering", {0, 0, 30}},
        {"loss", {20, 0, 0}},
        {"all three", {10, 10, 10}},
    };
    for (const auto& c : cases) {
        // Each case starts a fresh link with default limits.
        link net({}, 42);
        const std::uint64_t id = net.connect();
        ASSERT_NE(id, 0u) << c.what;
        const std::string up = pattern(300'000, 3);
        const std::string down = pattern(200'000, 4);
        // Sends of 7,000 bytes, the last one 6,000; the relay sends its 200,000 bytes in a single
        // call.
        for (std::size_t at = 0; at < up.size(); at += 7'000) {
            net.desk.engine.send(id, up.substr(at, 7'000), net.now);
        }
        net.relay.engine.send(id, down, net.now);
        net.settle(c.how, 200'000);
        EXPECT_EQ(net.relay.received.size(), up.size()) << c.what;
        EXPECT_TRUE(net.relay.received == up) << c.what;
        EXPECT_TRUE(net.desk.received == down) << c.what;
        // No connection was given up under the impairment.
        EXPECT_TRUE(net.desk.removed.empty()) << c.what;
    }
}

TEST(RudpEngine, WindowBoundsWhatIsInFlightAndDrivesReady) {
    mirn::rudp_limits limits;
    limits.max_window = 32;
    link net(limits);
    const std::uint64_t id = net.connect();
    net.desk.engine.send(id, pattern(100'000, 5), net.now);
    // The first burst is bounded by the window of 32 datagrams.
    EXPECT_LE(net.desk.outbox.size(), 32u);
    EXPECT_EQ(net.desk.ready_count, 0);
    net.settle();
    EXPECT_EQ(net.relay.received.size(), 100'000u);
    // ready is reported once, only after the backlog has gone.
    EXPECT_EQ(net.desk.ready_count, 1);
}

TEST(RudpEngine, ReceiverWithoutRoomDropsAndGetsItAgain) {
    link net;
    const std::uint64_t id = net.connect();
    // The relay takes one payload and refuses the next.
    net.relay.room = 1;
    net.desk.engine.send(id, "one", net.now);
    net.desk.engine.send(id, "two", net.now);
    net.carry();
    net.now += 10'000;
    // Only "one" was delivered; "two" was refused.
    EXPECT_EQ(net.relay.received, "one");
    // Room again: the relay asks for the refused one at once, without
    // waiting for the desk's timer.
    net.relay.room = SIZE_MAX;
    net.relay.outbox.clear();  // its acknowledgement of "one" is lost: the next one repeats it
    // resume reports the new room. The relay sends one datagram asking for sequence 1 at once.
    net.relay.engine.resume(id, net.now);
    const auto sent = take_sent(net.relay);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nacks, (std::vector<seq_range>{{1, 1}}));
    net.desk.engine.receive(encode_datagram(sent[0]), relay_address, net.now);
    net.desk.engine.flush_acks(net.now);
    net.carry();
    // The desk resends 1 at its flush, and carry delivers it after "one".
    EXPECT_EQ(net.relay.received, "onetwo");
}

TEST(RudpEngine, RstCountsOnlyFromThePeersAddress) {
    link net;
    const std::uint64_t id = net.connect();
    rudp_datagram rst;
    rst.flags = mirn::rudp_flags::rst;
    rst.id = id;
    // An RST from any other address is ignored.
    net.relay.engine.receive(encode_datagram(rst), {0x0A000009, 4000}, net.now);
    EXPECT_TRUE(net.relay.engine.has_client(id));
    net.relay.engine.receive(encode_datagram(rst), desk_address, net.now);
    EXPECT_FALSE(net.relay.engine.has_client(id));
    EXPECT_EQ(net.relay.removed, std::vector<std::uint64_t>{id});
    // Sending to a removed id throws.
    EXPECT_THROW(net.relay.engine.send(id, "x", net.now), mirn::exception);
}

TEST(RudpEngine, DataFromAStrangerGetsRstAndChangesNothing) {
    link net;
    const std::uint64_t id = net.connect();
    net.relay.outbox.clear();
    // Data under a known id but from an unknown address is answered with one RST. The client is
    // kept and nothing is delivered.
    net.relay.engine.receive(data(id, 0, "spoof"), {0x0A000009, 4000}, net.now);
    const auto sent = take_sent(net.relay);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, mirn::rudp_flags::rst);
    EXPECT_EQ(net.relay.received, "");
    EXPECT_TRUE(net.relay.engine.has_client(id));
}

TEST(RudpEngine, MalformedDatagramsAreCountedAndHarmNothing) {
    link net;
    const std::uint64_t id = net.connect();
    // An empty string, two bytes, and 50 bytes of 0xff.
    for (const std::string& junk : {std::string(), std::string("\x05\x01"), std::string(50, '\xff')}) {
        net.relay.engine.receive(junk, desk_address, net.now);
    }
    // Each is counted as malformed, and none affects the connection.
    EXPECT_EQ(net.relay.engine.malformed(), 3u);
    net.desk.engine.send(id, "still here", net.now);
    net.settle();
    EXPECT_EQ(net.relay.received, "still here");
}

TEST(RudpEngine, IdClashGetsSynRstAndTheAttemptRetriesWithANewId) {
    link net;
    // The relay's own attempt holds id 1000, the desk's first id.
    net.relay.next_id_ = 1000;
    // The relay's attempt toward another address holds the id. Its 10-second deadline keeps it
    // open through the test.
    net.relay.engine.connect({0x0A000003, 1}, net.now + 10'000'000, net.now);
    net.relay.outbox.clear();
    // The desk's first SYN uses id 1000, which the relay finds taken.
    net.desk.engine.connect(relay_address, net.now + 10'000'000, net.now);
    net.carry();  // SYN 1000 -> SYN+RST
    net.carry();  // SYN+RST -> SYN 1001 at once
    net.carry();  // SYN 1001 -> SYN+ACK
    net.carry();
    // The attempt succeeded with the next id.
    EXPECT_EQ(net.desk.connected_id, std::optional<std::uint64_t>(1001));
}

TEST(RudpEngine, ADuplicateSynAckLeavesTheConnectionItMadeAlone) {
    link net;
    net.desk.engine.connect(relay_address, net.now + 10'000'000, net.now);
    ASSERT_EQ(net.desk.outbox.size(), 1u);
    // Delivered by hand so that the SYN+ACK can be copied before carry moves it.
    net.relay.engine.receive(net.desk.outbox.front().bytes, desk_address, net.now);  // the SYN
    net.desk.outbox.clear();
    ASSERT_EQ(net.relay.outbox.size(), 1u);
    const std::string syn_ack = net.relay.outbox.front().bytes;
    net.carry();  // SYN+ACK: connected
    ASSERT_TRUE(net.desk.connected_id.has_value());
    const std::uint64_t id = *net.desk.connected_id;
    // The path delivers the answer twice: the second is not a stray to reset.
    net.desk.engine.receive(syn_ack, relay_address, net.now);
    net.settle();
    // Neither side removed a peer, and the connection still carries data.
    EXPECT_TRUE(net.desk.removed.empty());
    EXPECT_TRUE(net.relay.removed.empty());
    net.desk.engine.send(id, "still connected", net.now);
    net.settle();
    EXPECT_EQ(net.relay.received, "still connected");
}

TEST(RudpEngine, LostSynIsRepeatedAndEarlierIdsAreRetired) {
    link net;
    net.desk.engine.connect(relay_address, net.now + 10'000'000, net.now);
    const auto first = net.desk.outbox.front().bytes;
    net.desk.outbox.clear();  // the first SYN is lost
    net.now += 1'000'000;
    // One second later the tick repeats the SYN.
    net.desk.engine.tick(net.now);
    ASSERT_EQ(net.desk.outbox.size(), 1u);
    net.carry();
    net.carry();
    ASSERT_TRUE(net.desk.connected_id.has_value());
    // The repeat used a new id.
    EXPECT_NE(*net.desk.connected_id, decode_datagram(first)->id);
    // The first SYN arrives late: the relay answers it, the desk has retired
    // that id and resets it, and the relay forgets the extra peer.
    net.relay.engine.receive(first, desk_address, net.now);
    // The late SYN makes the relay add a second peer.
    EXPECT_EQ(net.relay.engine.client_count(), 2u);
    net.carry();
    net.carry();
    // The desk resets the retired id and the relay drops that peer, leaving one peer on each side.
    EXPECT_EQ(net.relay.engine.client_count(), 1u);
    EXPECT_EQ(net.desk.engine.client_count(), 1u);
}

TEST(RudpEngine, AttemptFailsAtItsDeadline) {
    link net;
    // The deadline is 3 seconds away.
    net.desk.engine.connect(relay_address, net.now + 3'000'000, net.now);
    for (int i = 0; i < 5; ++i) {
        net.desk.outbox.clear();
        net.now += 1'000'000;
        // Each repeated SYN is dropped; after five one-second ticks the deadline has passed.
        net.desk.engine.tick(net.now);
    }
    EXPECT_TRUE(net.desk.ended);
    EXPECT_FALSE(net.desk.connected_id.has_value());
    // The attempt ended without a connection and no longer counts.
    EXPECT_EQ(net.desk.engine.attempt_count(), 0u);
}

TEST(RudpEngine, SilentPeerIsRemovedWithRst) {
    mirn::rudp_limits limits;
    // Idle limit of 5 seconds.
    limits.idle_us = 5'000'000;
    link net(limits);
    const std::uint64_t id = net.connect();
    net.now += 6'000'000;
    // After 6 silent seconds the relay removes the peer and sends an RST, which carry delivers to
    // the desk.
    net.relay.engine.tick(net.now);
    EXPECT_EQ(net.relay.removed, std::vector<std::uint64_t>{id});
    net.carry();
    EXPECT_EQ(net.desk.removed, std::vector<std::uint64_t>{id});
}

TEST(RudpEngine, PeerThatNeverAcknowledgesIsGivenUp) {
    link net;
    const std::uint64_t id = net.connect();
    net.desk.engine.send(id, "into the void", net.now);
    // Every resend is dropped. The loop stops as soon as the desk gives up, or after 200 seconds.
    for (int i = 0; i < 200 && net.desk.removed.empty(); ++i) {
        net.desk.outbox.clear();
        net.now += 1'000'000;
        net.desk.engine.tick(net.now);
    }
    EXPECT_EQ(net.desk.removed, std::vector<std::uint64_t>{id});
}

}  // namespace

namespace {

// Full payloads, numbered, so that their order shows.
std::vector<std::string> numbered_payloads(int count) {
    std::vector<std::string> payloads;
    // Full payloads with seeds from 100 upward, so each one differs from the rest.
    for (int i = 0; i < count; ++i) payloads.push_back(pattern(mirn::max_payload_size, 100 + i));
    return payloads;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    return all;
}

TEST(RudpWindow, SenderStaysWithinTheReceiversRoomAndGoesOnWhenItOpens) {
    link net;
    const std::uint64_t id = net.connect();
    // The relay keeps room for three payloads.
    net.relay.room = 3;
    const std::vector<std::string> payloads = numbered_payloads(12);
    for (const std::string& p : payloads) net.desk.engine.send(id, p, net.now);
    // The first burst goes before the relay announced its room; after that
    // the desk keeps to the window: only a probe while it is closed.
    for (int i = 0; i < 6; ++i) net.carry();
    const mirn::rudp_peer& desk_side = *net.desk.engine.client(id);
    // The desk learned edge 3, so sequences 0 to 2 fit.
    EXPECT_EQ(desk_side.peer_window_edge(), 3);
    EXPECT_EQ(net.relay.pieces.size(), 3u);
    const int refused_at_first = net.relay.refused;
    for (int i = 0; i < 6; ++i) net.carry();
    // At most one more refusal: the probe.
    EXPECT_LE(net.relay.refused - refused_at_first, 1) << "beyond the window only a probe";
    EXPECT_LE(desk_side.in_flight(), 1u);

    // A receiver that stays full for minutes keeps the connection: its
    // answers to the probe tell the desk that it is slow, not gone.
    for (int i = 0; i < 40; ++i) {
        // 40 steps of 8 seconds, 320 seconds in all, ticking both sides.
        net.now += 8'000'000;
        net.desk.engine.tick(net.now);
        net.relay.engine.tick(net.now);
        net.carry();
    }
    ASSERT_TRUE(net.desk.removed.empty());
    ASSERT_TRUE(net.desk.engine.has_client(id));
    // Still three payloads delivered while the room stays at three.
    EXPECT_EQ(net.relay.pieces.size(), 3u);

    // Room again: the window opens and everything follows, in order.
    net.relay.room = SIZE_MAX;
    // resume announces the new room, and settle delivers the remaining nine.
    net.relay.engine.resume(id, net.now);
    net.settle();
    EXPECT_TRUE(net.relay.received == joined(payloads));
}

TEST(RudpWindow, AnnouncedWindowFollowsTheRoomAndOpeningIsAnnounced) {
    link net;
    const std::uint64_t id = net.connect();
    net.relay.room = 2;
    net.desk.engine.send(id, "a", net.now);
    net.carry();
    auto sent = take_sent(net.relay);
    ASSERT_EQ(sent.size(), 1u);
    // "a" took one of two payloads' room: one more full payload fits.
    EXPECT_EQ(sent[0].acks, (std::vector<seq_range>{{0, 0}, window_range(1 + 1)}));
    // Reading makes room for 50: the window the desk knows (1) is less than
    // half the one now open, so the relay announces it without being asked.
    net.relay.room = 50;
    // resume announces the new edge, 1 + 50 = 51, in a datagram of its own.
    net.relay.engine.resume(id, net.now);
    sent = take_sent(net.relay);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].acks.back(), window_range(1 + 50));
    // A little more room is not worth a datagram of its own.
    net.relay.room = 60;
    // Room 60 would give edge 61. The known window of 50 is not less than half of 60, so nothing
    // is sent.
    net.relay.engine.resume(id, net.now);
    EXPECT_TRUE(net.relay.outbox.empty());
}

TEST(RudpWindow, PeerThatAnnouncesNoWindowIsSentToByOwnBounds) {
    // A peer of the older engine acknowledges without a window range.
    mirn::rudp_limits limits;
    limits.max_window = 40;
    link net(limits);
    const std::uint64_t id = net.connect();
    // 40 full payloads against a window of 40; clearing the outbox drops them all.
    net.desk.engine.send(id, pattern(40 * mirn::max_payload_size, 9), net.now);
    net.desk.outbox.clear();
    // This ACK of 0 to 9 has no window range.
    net.desk.engine.receive(data(id, -1, "", {{0, 9}}), relay_address, net.now);
    net.desk.engine.flush_acks(net.now);
    // -1 marks that no peer window is known.
    EXPECT_EQ(net.desk.engine.client(id)->peer_window_edge(), -1);
    // Ten acknowledged, thirty waiting: as many go as its congestion window
    // lets, whatever the peer's room.
    const mirn::rudp_peer& desk_side = *net.desk.engine.client(id);
    // Thirty wait after ten are acknowledged, and the number in flight is the smaller of the
    // congestion window and 30.
    EXPECT_EQ(desk_side.in_flight(), std::min<std::size_t>(desk_side.window(), 30));
    EXPECT_GT(desk_side.in_flight(), 10u);
    // And a window range is, for the layout, just another ACK range.
    const auto decoded = decode_datagram(data(id, -1, "", {{0, 9}, window_range(77)}));
    ASSERT_TRUE(decoded.has_value());
    // The window range decodes as a second ACK range.
    EXPECT_EQ(decoded->acks.size(), 2u);
}

}  // namespace
