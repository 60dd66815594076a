// The building blocks of the safe channel: fragment cuts and trailers, send
// queues, the send inbox, retained packets, reassembly and the control messages.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/packet.h"
#include "core/packet_errors.h"
#include "rpt/fragmenter.h"
#include "rpt/reassembly.h"
#include "rpt/retained_packets.h"
#include "rpt/safe_channel_inbox.h"
#include "rpt/safe_channel_limits.h"
#include "rpt/safe_channel_messages.h"
#include "rpt/send_queues.h"

namespace {

using rpt::fragment_flag;

// Each case gives a packet size and an offset into it, with the expected piece length and flag. A
// piece holds at most 1024 bytes, and the flag says whether the packet ends in it. For example,
// 3000 bytes at offset 2048 leaves 952 bytes, which end the packet, so the flag is last. 1024
// bytes at offset 0 fit in one piece, so the flag is whole. Even an empty packet gets one empty
// whole piece.
TEST(Fragmenter, CutsPacketsIntoPiecesOf1024Bytes) {
    struct cut_case {
        std::size_t size, offset, length;
        fragment_flag flag;
    };
    const cut_case cases[] = {
        {0, 0, 0, fragment_flag::whole},        {1, 0, 1, fragment_flag::whole},
        {1024, 0, 1024, fragment_flag::whole},  {1025, 0, 1024, fragment_flag::more},
        {1025, 1024, 1, fragment_flag::last},   {2048, 1024, 1024, fragment_flag::last},
        {3000, 1024, 1024, fragment_flag::more}, {3000, 2048, 952, fragment_flag::last},
    };
    for (const auto& c : cases) {
        const rpt::piece_cut cut = rpt::cut_piece(c.size, c.offset);
        // The size@offset text only identifies the failing case.
        EXPECT_EQ(cut.length, c.length) << c.size << "@" << c.offset;
        EXPECT_EQ(cut.flag, c.flag) << c.size << "@" << c.offset;
    }
}

TEST(Fragmenter, TrailerOfAWholePacketIsThreeBytes) {
    std::string piece = "ab";
    rpt::append_trailer(piece, fragment_flag::whole);
    EXPECT_EQ(piece, std::string("ab\x00\x01\x01", 5));
    // Appending a trailer and then taking it must give back the same flag and restore the bare
    // payload, for each of the three flags.
    for (auto flag : {fragment_flag::whole, fragment_flag::more, fragment_flag::last}) {
        std::string p = "payload";
        rpt::append_trailer(p, flag);
        EXPECT_EQ(rpt::take_trailer(p), flag);
        EXPECT_EQ(p, "payload");
    }
}

TEST(Fragmenter, BadTrailersAreRefusedAndLeaveThePieceAlone) {
    const std::string bad[] = {
        std::string(),                            // nothing
        std::string("\x00\x01", 2),               // an empty trailer string
        std::string("\x03\x01\x01", 3),           // flag 3
        std::string("\x01\x81\x02\x01", 4),       // flag -1
        std::string("\x00\x00\x02\x01", 4),       // two ints in the trailer
        std::string("\x54\x01\x01", 3),           // not an int (count byte 0x54)
        std::string("\x00\x09\x01", 3),           // string longer than the piece
    };
    // Each input is a copy, and it is compared after the throw, so take_trailer must leave its
    // argument untouched when it refuses a trailer.
    for (const std::string& piece : bad) {
        std::string copy = piece;
        EXPECT_THROW(rpt::take_trailer(copy), rpt::fragment_trailer_e) << copy.size();
        EXPECT_EQ(copy, piece);
    }
}

// Flags written with more bytes than needed are read by the packet rules.
TEST(Fragmenter, LongerEncodingsOfAFlagAreReadToo) {
    // int 1 as the value bytes 01 00 and count 2, in a string of three bytes
    const std::string piece = std::string("p\x01\x00\x02\x03\x01", 6);
    // read_trailer only inspects the piece. Of its six bytes, five form the trailer, which leaves
    // a payload of one byte.
    const rpt::trailer_read trailer = rpt::read_trailer(piece);
    EXPECT_EQ(trailer.flag, fragment_flag::more);
    EXPECT_EQ(trailer.payload_size, 1u);
}

// Five channels, one of them negative, each get two small packets. Each packet fits in one piece,
// so every commit finishes a packet. A prioritised channel is drained completely before the next
// level, but the round robin takes one packet per channel per turn.
TEST(SendQueues, PrioritisedChannelsFirstThenRoundRobin) {
    rpt::send_queues queues;
    for (int channel : {7, 3, 9, 5, -1}) {
        queues.push(channel, "a");
        queues.push(channel, "b");
    }
    queues.set_priority(2, 9);
    queues.set_priority(1, 5);
    std::vector<int> order;
    // The loop ends when select returns an empty optional, which happens once every queue is
    // empty.
    while (auto channel = queues.select()) {
        order.push_back(*channel);
        queues.commit(queues.peek(*channel, false));
    }
    // 5 (priority 1), then 9 (priority 2), then the rest in turn, starting
    // from channel 0 and wrapping to the lowest.
    EXPECT_EQ(order, (std::vector<int>{5, 5, 9, 9, 3, 7, -1, 3, 7, -1}));
    EXPECT_TRUE(queues.empty());
    EXPECT_EQ(queues.queued_bytes(), 0u);
}

TEST(SendQueues, ANewPriorityReplacesTheOld) {
    rpt::send_queues queues;
    queues.push(1, "x");
    queues.push(2, "y");
    // The arguments are the priority, then the channel. Channel 2 gets priority 1, but priority 5
    // then replaces it. That leaves channel 1, at priority 3, ranked first. If the old level were
    // kept, channel 2 would be selected instead.
    queues.set_priority(1, 2);
    // Priority 5 replaces priority 1 for channel 2.
    queues.set_priority(5, 2);
    queues.set_priority(3, 1);
    EXPECT_EQ(queues.select(), 1);
}

// Passing true to peek cuts the packet as it is sent: 2500 bytes become 1024, 1024 and 452. Each
// piece's wire bytes end in a trailer, and stripping it must leave exactly the payload slice. The
// loop runs three times because the packet stays queued until its last piece is committed.
TEST(SendQueues, CutsAtSendTimeAndKeepsThePacketUntilItsLastPiece) {
    rpt::send_queues queues;
    queues.push(4, std::string(2500, 'z'));
    std::vector<std::size_t> consumed;
    std::vector<fragment_flag> flags;
    while (auto channel = queues.select()) {
        rpt::send_queues::piece piece = queues.peek(*channel, true);
        consumed.push_back(piece.part.length);
        std::string bytes = piece.part.wire_bytes();
        flags.push_back(rpt::take_trailer(bytes));
        EXPECT_EQ(bytes, std::string(piece.part.length, 'z'));
        queues.commit(piece);
    }
    EXPECT_EQ(consumed, (std::vector<std::size_t>{1024, 1024, 452}));
    EXPECT_EQ(flags, (std::vector<fragment_flag>{fragment_flag::more, fragment_flag::more,
                                                  fragment_flag::last}));
}

// The peeked piece belongs to the packet that clear discarded. Committing it after a new packet
// arrives on the same channel must not consume any of the new one.
TEST(SendQueues, APieceOfAClearedQueueCommitsNothing) {
    rpt::send_queues queues;
    queues.push(1, std::string(2000, 'a'));
    const auto piece = queues.peek(1, true);
    queues.clear();
    queues.push(1, "new");
    queues.commit(piece);
    EXPECT_EQ(queues.peek(1, false).part.wire_bytes(), "new");
}

// retain numbers packets from 1 whatever the channel, and bytes sums their sizes. Acknowledging 3
// removes sequences 1 to 3, leaving 4 and 5 with 20 bytes. clear empties the store without
// resetting the count, so the next packet is 6.
TEST(RetainedPackets, NumbersFromOneAndDropsWhatThePeerCounted) {
    rpt::retained_packets retained;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(retained.retain(i, std::string(10, 'x')), i + 1u);
    EXPECT_EQ(retained.bytes(), 50u);
    retained.drop_acknowledged(3);
    ASSERT_EQ(retained.packets().size(), 2u);
    EXPECT_EQ(retained.packets().front().sequence, 4u);
    EXPECT_EQ(retained.bytes(), 20u);
    retained.drop_acknowledged(1);  // an older count drops nothing more
    EXPECT_EQ(retained.packets().size(), 2u);
    retained.clear();
    EXPECT_EQ(retained.bytes(), 0u);
    EXPECT_EQ(retained.retain(0, "y"), 6u);
}

TEST(Reassembly, JoinsPiecesPerChannel) {
    // Per the limits test, the first argument caps one packet's joined size and the second caps
    // the bytes held across all channels.
    rpt::reassembly joined(100, 150);
    // A whole piece is returned at once without being buffered.
    EXPECT_EQ(joined.add(1, "whole", fragment_flag::whole), "whole");
    EXPECT_FALSE(joined.add(1, "ab", fragment_flag::more));
    EXPECT_FALSE(joined.add(2, "xy", fragment_flag::more));
    EXPECT_EQ(joined.add(1, "cd", fragment_flag::last), "abcd");
    // Only channel 2's unfinished "xy" is still held at this point.
    EXPECT_EQ(joined.bytes(), 2u);
    EXPECT_EQ(joined.add(2, "z", fragment_flag::last), "xyz");
    EXPECT_EQ(joined.unfinished(), 0u);
}

// 90 plus 11 would exceed the per-packet cap of 100, so the add throws. After that, 90 plus 60
// reaches the total cap of 150, and one more byte on a third channel throws. Each refused add
// leaves the held bytes as they were. An empty last piece then completes the 60-byte packet.
TEST(Reassembly, RefusesPiecesBeyondItsLimitsWithoutChangingAnything) {
    rpt::reassembly joined(100, 150);
    ASSERT_FALSE(joined.add(1, std::string(90, 'a'), fragment_flag::more));
    EXPECT_THROW(joined.add(1, std::string(11, 'b'), fragment_flag::last), rpt::reassembly_overflow_e);
    EXPECT_EQ(joined.bytes(), 90u);
    ASSERT_FALSE(joined.add(2, std::string(60, 'c'), fragment_flag::more));
    EXPECT_THROW(joined.add(3, std::string(1, 'd'), fragment_flag::more), rpt::reassembly_overflow_e);
    EXPECT_EQ(joined.bytes(), 150u);
    EXPECT_EQ(joined.add(2, "", fragment_flag::last)->size(), 60u);
}

// The packet returned after the 5001 joined bytes is handed back through recycle. The next packet
// is joined inside that buffer, so its capacity is at least as large.
TEST(Reassembly, ARecycledBufferCarriesTheNextPacketAlone) {
    rpt::reassembly joined(100000, 200000);
    ASSERT_FALSE(joined.add(1, std::string(5000, 'a'), fragment_flag::more));
    std::optional<std::string> first = joined.add(1, "b", fragment_flag::last);
    ASSERT_TRUE(first);
    const std::size_t grown = first->capacity();
    joined.recycle(std::move(*first));
    ASSERT_FALSE(joined.add(2, "x", fragment_flag::more));
    const std::optional<std::string> second = joined.add(2, "y", fragment_flag::last);
    EXPECT_EQ(second, "xy");
    EXPECT_GE(second->capacity(), grown);  // joined in the buffer given back
    EXPECT_EQ(joined.bytes(), 0u);
}

// recycle keeps one buffer at most. A buffer larger than recycled_buffer_bytes is not kept, and
// one smaller than the buffer already held is ignored. take_buffer hands the kept buffer out empty
// only once, and later calls return a fresh, small one.
TEST(Reassembly, KeepsOneBufferUpToTheRecycleLimit) {
    rpt::reassembly joined(100, 150);
    joined.recycle(std::string(rpt::recycled_buffer_bytes + 1, 'z'));
    EXPECT_LE(joined.take_buffer().capacity(), rpt::recycled_buffer_bytes);
    joined.recycle(std::string(1000, 'z'));
    joined.recycle(std::string(10, 'z'));  // smaller than the one kept
    const std::string buffer = joined.take_buffer();
    EXPECT_TRUE(buffer.empty());
    EXPECT_GE(buffer.capacity(), 1000u);
    EXPECT_LT(joined.take_buffer().capacity(), 1000u);  // taken once
}

// take replaces the vector's contents, so the stale entry disappears. The packets come out in push
// order, and bytes counts payload bytes only: 3 plus 2.
TEST(SendInbox, HandsOverPacketsInOrderWithTheirBytes) {
    rpt::send_inbox inbox;
    EXPECT_TRUE(inbox.empty());
    inbox.push(5, "abc");
    inbox.push(-1, "de");
    EXPECT_FALSE(inbox.empty());
    EXPECT_EQ(inbox.bytes(), 5u);
    std::vector<rpt::send_inbox::packet> taken{{9, "stale"}};
    inbox.take(taken);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].channel, 5);
    EXPECT_EQ(taken[0].bytes, "abc");
    EXPECT_EQ(taken[1].channel, -1);
    EXPECT_EQ(taken[1].bytes, "de");
    EXPECT_TRUE(inbox.empty());
    EXPECT_EQ(inbox.bytes(), 0u);
}

// Two threads push numbered packets while the main thread empties the inbox. The channel serves as
// the sender's index. Each take replaces taken, so nothing is counted twice.
TEST(SendInbox, KeepsEachSendersOrderWhileBeingEmptied) {
    rpt::send_inbox inbox;
    constexpr int senders = 2;
    constexpr int per_sender = 3000;
    std::vector<std::vector<int>> seen(senders);
    std::vector<rpt::send_inbox::packet> taken;
    const auto collect = [&] {
        inbox.take(taken);
        for (const auto& p : taken) seen[static_cast<std::size_t>(p.channel)].push_back(std::stoi(p.bytes));
    };
    {
        // The jthreads join as the block ends, and the final collect then gathers whatever
        // remains. Each sender's numbers must arrive complete and in order from 0 to 2999.
        std::vector<std::jthread> threads;
        for (int s = 0; s < senders; ++s) {
            threads.emplace_back([&inbox, s] {
                for (int i = 0; i < per_sender; ++i) inbox.push(s, std::to_string(i));
            });
        }
        for (int round = 0; round < 100; ++round) collect();
    }
    collect();
    for (const std::vector<int>& numbers : seen) {
        ASSERT_EQ(numbers.size(), static_cast<std::size_t>(per_sender));
        for (int i = 0; i < per_sender; ++i) EXPECT_EQ(numbers[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(inbox.bytes(), 0u);
}

TEST(ControlMessages, InitAndRcountRoundTrip) {
    // The rcount encoding is checked byte for byte. The init message is checked by parsing it
    // back, for its received count and its fragmenter flag.
    EXPECT_EQ(rpt::make_rcount(50), std::string("\x32\x01rcount\x06\x01", 10));
    const rpt::control_message init = rpt::parse_control(rpt::make_init(300, true));
    EXPECT_EQ(init.type, rpt::control_message::kind::init);
    EXPECT_EQ(init.received, 300u);
    EXPECT_TRUE(init.fragmenter);
    const rpt::control_message rcount = rpt::parse_control(rpt::make_rcount(7));
    EXPECT_EQ(rcount.type, rpt::control_message::kind::rcount);
    EXPECT_EQ(rcount.received, 7u);
    mirn::packet other;
    mirn::push(other, "hello");
    // A packet that is neither control message parses as other rather than throwing.
    EXPECT_EQ(rpt::parse_control(other).type, rpt::control_message::kind::other);
}

TEST(ControlMessages, MalformedMessagesThrow) {
    mirn::packet truncated_init;
    mirn::push(truncated_init, std::uint64_t{5});
    mirn::push(truncated_init, "init");  // no fragmenter flag
    mirn::packet bad_count;
    mirn::push(bad_count, "rcount");
    // An empty string, a two-byte string, an init without its flag and an rcount without its count
    // must all throw mirn::exception.
    const std::string cases[] = {std::string(), std::string("\x05\x01", 2), truncated_init, bad_count};
    for (const std::string& bytes : cases) {
        EXPECT_THROW(rpt::parse_control(bytes), mirn::exception) << bytes.size();
    }
}

}  // namespace
