// rptChannel: framing on one transport, early output, raw RFB peers and
// frames that cannot be read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/object.h"
#include "rpt/channel.h"
#include "rpt/safe_channel_limits.h"
#include "safe_channel_test_support.h"

namespace {

using namespace safe_test;

// Records what the channel hands up.
class recording_channel_sink : public rptChannelSink {
public:
    void received(const std::string& data) override { raw += data; }
    void broken() override { ++broken_count; }
    void ready() override { ++ready_count; }
    void channel_received(int channel, const std::string& data) override {
        frames.push_back({channel, data});
    }

    std::string raw;
    std::vector<received_packet> frames;
    int broken_count = 0;
    int ready_count = 0;
};

// Reads frames in place, at most `read_limit` of each delivery.
class in_place_sink : public recording_channel_sink, public rptFrameSink {
public:
    // A sink that takes frames in place must get them only through frames_received, so a copied
    // frame fails the test.
    void channel_received(int, const std::string&) override {
        ADD_FAILURE() << "a frame sink got a copied frame";
    }
    void frames_received(rptFrameReader& reader) override {
        ++deliveries;
        // read_limit caps how many frames each delivery reads. Its default, the largest size_t,
        // reads them all.
        for (std::size_t n = 0; n < read_limit; ++n) {
            const std::optional<rptFrame> next = reader.next();
            if (!next) return;
            frames.push_back({next->channel, std::string(next->packet)});
        }
    }

    std::size_t read_limit = static_cast<std::size_t>(-1);
    int deliveries = 0;
};

struct channel_fixture : ::testing::Test {
    memory_link link;
    mirn::object<recording_channel_sink> sink{new recording_channel_sink};
    mirn::object<rptChannel> channel = channel_on(link, 0, sink);

    ~channel_fixture() override { channel->close(); }
};

TEST_F(channel_fixture, FramesCarryLengthPayloadAndChannelNumber) {
    channel->send(-2, "hi");
    // The length field, 4 here, counts the two payload bytes plus the two bytes after them that
    // carry the channel number. send_raw adds no framing.
    EXPECT_EQ(link.take(1), std::string("\x00\x00\x00\x04hi\x02\x81", 8));
    channel->send_raw("RFB 003.008\n");
    EXPECT_EQ(link.take(1), "RFB 003.008\n");
}

// Both frames are sent before the channel has a transport, so they wait and go out together in the
// first take once it is attached.
TEST(Channel, FramesSentBeforeAttachGoOutInOneSend) {
    memory_link link;
    mirn::object<recording_channel_sink> sink(new recording_channel_sink);
    mirn::object<rptChannel> channel(new rptChannel(sink));
    channel->send(1, "a");
    channel->send(2, "b");
    mirn::object<rptTransport> end = link.end(0);
    end->set_sink(channel);
    channel->attach(end);
    EXPECT_EQ(split_frames(link.take(1)), (std::vector<received_packet>{{1, "a"}, {2, "b"}}));
    channel->close();
}

TEST_F(channel_fixture, FramesAreRebuiltFromAnyChunking) {
    const std::string stream = frame(3, "first") + frame(-1, "") + frame(7, std::string(5000, 'x'));
    // Chunks of 1 to 5 bytes split the 4-byte length field itself. 1000 puts several frames in one
    // delivery while the 5000-byte frame still spans several. Each round reuses the channel, so no
    // half-read bytes may remain after a full stream.
    for (std::size_t chunk : {1u, 3u, 4u, 5u, 1000u}) {
        sink->frames.clear();
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            link.inject(0, stream.substr(at, chunk));
            link.deliver(0);
        }
        EXPECT_EQ(sink->frames, (std::vector<received_packet>{
                                    {3, "first"}, {-1, ""}, {7, std::string(5000, 'x')}}))
            << "chunk " << chunk;
    }
    EXPECT_EQ(channel->mode(), rptChannel::mode_framed);
}

TEST(Channel, AFrameSinkReadsTheFramesOfEachDeliveryInPlace) {
    const std::string stream = frame(3, "first") + frame(-1, "") + frame(7, std::string(5000, 'x'));
    const std::vector<received_packet> expected{{3, "first"}, {-1, ""}, {7, std::string(5000, 'x')}};
    // The 100000-byte chunk holds the whole stream, so all three frames must come in a single
    // frames_received call.
    for (std::size_t chunk : {1u, 3u, 4u, 5u, 1000u, 100000u}) {
        memory_link link;
        mirn::object<in_place_sink> sink(new in_place_sink);
        mirn::object<rptChannel> channel = channel_on(link, 0, sink);
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            link.inject(0, stream.substr(at, chunk));
            link.deliver(0);
        }
        EXPECT_EQ(sink->frames, expected) << "chunk " << chunk;
        if (chunk > stream.size()) {
            EXPECT_EQ(sink->deliveries, 1);
        }
        channel->close();
    }
}

TEST(Channel, FramesAFrameSinkLeavesUnreadAreCheckedAndDropped) {
    memory_link link;
    mirn::object<in_place_sink> sink(new in_place_sink);
    // Each delivery reads only its first frame and leaves the second unread.
    sink->read_limit = 1;
    mirn::object<rptChannel> channel = channel_on(link, 0, sink);
    link.inject(0, frame(1, "a") + frame(2, "dropped"));
    link.deliver(0);
    EXPECT_FALSE(channel->closed());
    // The zero-length frame has no channel number. It closes the channel even though the sink
    // never reads it, so unread frames are still checked.
    link.inject(0, frame(3, "c") + frame(4, "dropped") + std::string("\x00\x00\x00\x00", 4));
    link.deliver(0);
    EXPECT_EQ(sink->frames, (std::vector<received_packet>{{1, "a"}, {3, "c"}}));
    EXPECT_TRUE(channel->closed());
    EXPECT_EQ(sink->broken_count, 1);
}

TEST(FrameReader, ReadsCompleteFramesAndStopsBeforeAPartialOne) {
    const std::string whole = frame(3, "abc") + frame(-2, "");
    // Keeps only the first 6 bytes of a frame, so the reader must stop there and count only the
    // whole frames as used.
    const std::string input = whole + frame(9, "partial").substr(0, 6);
    rptFrameReader reader(input);
    std::vector<received_packet> read;
    while (const std::optional<rptFrame> next = reader.next()) {
        read.push_back({next->channel, std::string(next->packet)});
    }
    EXPECT_EQ(read, (std::vector<received_packet>{{3, "abc"}, {-2, ""}}));
    EXPECT_EQ(reader.used(), whole.size());
    EXPECT_FALSE(reader.next());
}

TEST_F(channel_fixture, AnRfbPeerSwitchesToRawPassThrough) {
    // Two bytes are too few to tell an RFB greeting from a frame header, so the mode stays
    // undecided.
    link.inject(0, "RF");
    link.deliver(0);
    EXPECT_EQ(channel->mode(), rptChannel::mode_undecided);
    link.inject(0, "B 003.008\n");
    link.deliver(0);
    // After the switch, bytes shaped like a frame header pass through raw instead of being framed.
    link.inject(0, std::string("\x00\x00\x00\x01", 4));
    link.deliver(0);
    EXPECT_EQ(channel->mode(), rptChannel::mode_raw);
    EXPECT_EQ(sink->raw, std::string("RFB 003.008\n\x00\x00\x00\x01", 16));
    EXPECT_TRUE(sink->frames.empty());
}

TEST_F(channel_fixture, UnreadableInputClosesTheChannelOnce) {
    struct bad_case {
        const char* what;
        std::string bytes;
    };
    // One byte over the largest payload, written below as a big-endian 4-byte length field.
    const std::size_t too_long = rpt::max_frame_payload + 1;
    const bad_case cases[] = {
        {"frame without channel number", std::string("\x00\x00\x00\x00", 4)},
        {"bad channel number", std::string("\x00\x00\x00\x01\x09", 5)},
        {"frame longer than any packet",
         std::string{char(too_long >> 24), char(too_long >> 16), char(too_long >> 8), char(too_long)}},
    };
    // Every bad case runs with a copying sink and with an in-place sink. The good frame before the
    // bad bytes must arrive and the frame after them never. Sends must throw afterwards, and a
    // later close must not report broken again.
    for (const bool in_place : {false, true}) {
        for (const bad_case& c : cases) {
            memory_link bad_link;
            // An in_place_sink is handed over as its recording_channel_sink base, so the same
            // checks read its frames and broken count.
            mirn::object<recording_channel_sink> bad_sink =
                in_place ? mirn::object<recording_channel_sink>(
                               mirn::object<in_place_sink>(new in_place_sink))
                         : mirn::object<recording_channel_sink>(new recording_channel_sink);
            mirn::object<rptChannel> bad = channel_on(bad_link, 0, bad_sink);
            bad_link.inject(0, frame(1, "ok") + c.bytes + frame(2, "never"));
            bad_link.deliver(0);
            EXPECT_TRUE(bad->closed()) << c.what;
            EXPECT_EQ(bad_sink->broken_count, 1) << c.what;
            EXPECT_EQ(bad_sink->frames, (std::vector<received_packet>{{1, "ok"}})) << c.what;
            EXPECT_THROW(bad->send(1, "x"), mirn::exception) << c.what;
            bad->close();
            EXPECT_EQ(bad_sink->broken_count, 1) << c.what;
        }
    }
}

TEST_F(channel_fixture, ABrokenTransportClosesTheChannel) {
    // Breaking the transport alone, with no data, closes the channel and reports broken once.
    link.break_now();
    EXPECT_TRUE(channel->closed());
    EXPECT_EQ(sink->broken_count, 1);
}

}  // namespace
