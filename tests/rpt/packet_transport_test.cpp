// rptPacket: the length-line frame, keep-alives, ordered delivery off the
// lower transport's thread, and the bounds on what a peer announces.
#include "rpt/packet_transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exception.h"
#include "mux_test_support.h"
#include "socket_test_support.h"

namespace {

using mux_test::event_recorder;
using mux_test::log_capture;
using mux_test::memory_transport;

// An rptPacket on a memory transport whose events are delivered by drain().
struct manual_packet {
    // In manual mode, packets and breaks reach sink only when the test drains queue. queue is
    // declared first because packet is built on it.
    mirn::object<event_queue> queue{new event_queue(event_queue::mode::manual, "rptPacket")};
    mirn::object<rptPacket> packet{new rptPacket(queue)};
    mirn::object<memory_transport> lower{new memory_transport};
    mirn::object<event_recorder> sink{new event_recorder};

    manual_packet() {
        // Both sinks are set before attach, so nothing arriving after attach is lost.
        packet->set_sink(sink);
        lower->set_sink(packet);
        packet->attach(lower);
    }
    ~manual_packet() {
        // Close, then drain, so the queued broken notice is delivered before the members go.
        packet->close();
        queue->drain();
    }
    // Returns every event recorded so far, not only those from this chunk.
    std::vector<std::string> feed(const std::string& bytes) {
        lower->deliver(bytes);
        queue->drain();
        return sink->events();
    }
};

using strings = std::vector<std::string>;

TEST(rpt_packet, frames_a_payload_with_its_decimal_length_line) {
    manual_packet p;
    // Each send is its own write: the payload behind its decimal length and a line feed. The empty
    // payload is the length line "0\n" alone.
    p.packet->send("hello");
    p.packet->send("");
    EXPECT_EQ(p.lower->sent(), (strings{"\x35\x0A\x68\x65\x6C\x6C\x6F", "0\n"}));
}

TEST(rpt_packet, skips_keep_alives_and_delivers_a_packet_once_it_is_whole) {
    manual_packet p;
    // "OK\n" is skipped as a keep-alive. "5\nhel" holds 3 of 5 bytes, so nothing is delivered
    // until "lo" completes it.
    EXPECT_EQ(p.feed("OK\n5\nhel"), strings{});
    EXPECT_EQ(p.feed("lo"), strings{"hello"});
}

TEST(rpt_packet, delivers_an_empty_packet_for_length_zero_and_takes_leading_blanks) {
    manual_packet p;
    // Length 0 gives an empty packet at once, and the blanks " \t" in front of the next length are
    // skipped.
    EXPECT_EQ(p.feed("0\n \t3\nabc"), (strings{"", "abc"}));
}

TEST(rpt_packet, sends_frames_made_before_attach_first_in_one_write) {
    mirn::object<rptPacket> packet(new rptPacket);
    mirn::object<memory_transport> lower(new memory_transport);
    // Frames made before attach are kept and sent joined in the first write, "2\nab" then "1\nc".
    // Later sends go one write each.
    packet->send("ab");
    packet->send("c");
    packet->attach(lower);
    packet->send("de");
    EXPECT_EQ(lower->sent(), (strings{"2\nab1\nc", "2\nde"}));
    packet->close();
}

TEST(rpt_packet, accepts_a_length_at_the_limit_and_waits_for_its_payload) {
    manual_packet p;
    // max_packet_size itself passes the check: the packet waits for its payload and the transport
    // stays open.
    EXPECT_EQ(p.feed(std::to_string(rptPacket::max_packet_size) + "\n"), strings{});
    EXPECT_EQ(p.lower->closes(), 0);
}

struct hostile_case {
    const char* name;
    std::string input;
    strings delivered_before;  // packets in front of the damage
    const char* reason;
};

TEST(rpt_packet, damaged_input_closes_after_the_packets_before_it) {
    // Each bad length line closes the transport once, after the packets in front of it. It also
    // logs the reason with 20005 and makes later sends throw.
    const std::vector<hostile_case> cases{
        {"not a number", "abc\n", {}, "not a decimal number"},
        {"digits then garbage", "2\nok12x\n", {"ok"}, "not a decimal number"},
        {"blank line", "   \n", {}, "not a decimal number"},
        {"negative", "-5\nhello", {}, "negative packet length"},
        {"above the limit", "20000001\n", {}, "above the limit of 20000000"},
        {"huge", "99999999999999999999999\n", {}, "above the limit of 20000000"},
        {"line without end", std::string(rptPacket::max_length_line + 1, '1'), {}, "no line feed"},
        {"overlong line", "1\nx" + std::string(40, ' ') + "1\n", {"x"}, "length line of 41 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_capture log;
        manual_packet p;
        strings expected = c.delivered_before;
        expected.push_back(event_recorder::broken_mark);
        // In the digits-then-garbage case "ok" is delivered before "12x" fails. A line of blanks
        // alone is refused, although leading blanks are skipped. In the overlong case the 40
        // blanks and the "1" make a 41-byte line.
        EXPECT_EQ(p.feed(c.input), expected);
        EXPECT_EQ(p.lower->closes(), 1);
        EXPECT_TRUE(log.has({"rptPacket", "closing the connection", "20005", c.reason}));
        EXPECT_THROW(p.packet->send("late"), mirn::exception);
    }
}

TEST(rpt_packet, delivers_many_packets_in_order_off_the_lower_thread_and_broken_last) {
    mirn::object<rptPacket> packet(new rptPacket);
    mirn::object<memory_transport> lower(new memory_transport);
    mirn::object<event_recorder> sink(new event_recorder);
    packet->set_sink(sink);
    lower->set_sink(packet);
    packet->attach(lower);

    // The default rptPacket delivers on its own thread, so the test waits through eventually.
    constexpr int count = 3000;
    std::string stream;
    strings expected;
    for (int i = 0; i < count; ++i) {
        expected.push_back("packet " + std::to_string(i));
        stream += rptPacket::frame(expected.back());
        // A keep-alive follows every packet whose index is a multiple of 7, 429 in all, and none
        // may be delivered.
        if (i % 7 == 0) stream += "OK\n";
    }
    // Chunks of varying sizes cut frames anywhere.
    for (std::size_t pos = 0, size = 1; pos < stream.size(); pos += size, size = size * 3 % 97 + 1) {
        // Chunk sizes run 1, 4, 13, 40, 24, 73 and so on (size × 3 mod 97, plus 1), always 1 to 97
        // bytes. Frames and keep-alives are therefore cut at many places.
        lower->deliver(stream.substr(pos, size));
    }
    // The break comes after all the data, so the broken mark must be the last event.
    lower->fail();
    expected.push_back(event_recorder::broken_mark);
    ASSERT_TRUE(socket_test::eventually([&] { return sink->count() == expected.size(); }));
    EXPECT_EQ(sink->events(), expected);
    // Also waits until the delivery queue has nothing left.
    EXPECT_TRUE(socket_test::eventually([&] { return packet->delivery()->idle(); }));
}

TEST(rpt_packet, close_twice_reports_broken_once_and_ignores_later_input) {
    manual_packet p;
    // The second close neither closes lower again nor queues another broken notice.
    p.packet->close();
    p.packet->close();
    EXPECT_FALSE(p.lower->deliver("1\nx"));  // the lower transport dropped its sink
    // Data fed straight to the closed packet is ignored.
    p.packet->received("1\nx");
    p.queue->drain();
    EXPECT_EQ(p.sink->events(), strings{event_recorder::broken_mark});
    EXPECT_EQ(p.lower->closes(), 1);
}

TEST(rpt_packet, drops_packets_while_no_sink_is_set) {
    manual_packet p;
    // Packets that arrive with no sink are dropped, not kept, so "x" never reaches sink after it
    // is set again.
    p.packet->set_sink({});
    EXPECT_EQ(p.feed("1\nx"), strings{});
    p.packet->set_sink(p.sink);
    EXPECT_EQ(p.feed("1\ny"), strings{"y"});
}

TEST(rpt_packet, a_sink_that_throws_closes_the_transport) {
    log_capture log;
    manual_packet p;
    mirn::object<event_recorder> refusing(new event_recorder(true));
    p.packet->set_sink(refusing);
    // Both packets arrive in one chunk, and event_recorder records each one before throwing.
    p.lower->deliver("1\nx1\ny");
    p.queue->drain();
    // The packet after the failing one is still delivered, then broken.
    EXPECT_EQ(refusing->events(), (strings{"x", "y", event_recorder::broken_mark}));
    // The failure closes the transport once and logs the sink's message.
    EXPECT_EQ(p.lower->closes(), 1);
    EXPECT_TRUE(log.has({"rptPacket", "the sink failed", "refused"}));
}

}  // namespace
