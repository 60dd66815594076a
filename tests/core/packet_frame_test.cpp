/*
 * Tests length-prefixed framing. packetize puts the payload's length before it as four big-endian
 * bytes, and frame_header builds just that prefix, refusing lengths that do not fit in 32 bits.
 * depacketize and try_depacketize remove one complete frame from the front of a receive buffer and
 * leave an incomplete one untouched, the first by throwing and the second by returning an empty
 * optional. A randomised test sends frames back to back, cuts the stream into chunks of random
 * size, and expects every frame back in order with nothing left over.
 */
#include "core/packet_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "packet_test_support.h"

namespace {

using packet_test::bytes;
using packet_test::hex;

TEST(PacketFrame, PacketizePrefixesTheBigEndianLength) {
    EXPECT_EQ(hex(mirn::packetize("hi")), "00 00 00 02 68 69");
    EXPECT_EQ(hex(mirn::packetize("")), "00 00 00 00");
    // 0x0102 has distinct high and low bytes, so reversed byte order in the prefix would show as
    // 00 00 02 01.
    const std::string frame = mirn::packetize(std::string(0x0102, '\0'));
    EXPECT_EQ(hex(frame.substr(0, 4)), "00 00 01 02");
    EXPECT_EQ(frame.size(), 4u + 0x0102);
}

TEST(PacketFrame, HeaderRefusesLengthsBeyond32Bits) {
    // 0xFFFFFFFF is the largest length four bytes hold; 2^32 must throw, and the error reports
    // mirn::packetize as its origin even though frame_header raised it.
    const auto largest = mirn::frame_header(0xFFFFFFFFu);
    EXPECT_EQ(hex(std::string_view(largest.data(), largest.size())), "FF FF FF FF");
    try {
        (void)mirn::frame_header(std::size_t{1} << 32);
        FAIL() << "no error";
    } catch (const mirn::packetize_too_big_e& e) {
        EXPECT_EQ(e.where(), "mirn::packetize");
        EXPECT_NE(e.description().find("packet too big to be packetized"), std::string::npos);
    }
}

TEST(PacketFrame, DepacketizeTakesOneWholeFrameOffTheFront) {
    struct row {
        const char* buffer;
        bool complete;
        const char* payload;
        const char* left;
    };
    // Each row gives the buffer, whether a whole frame is at its front, that frame's payload, and
    // what must stay in the buffer; for instance, 00 00 00 05 68 69 announces five bytes but holds
    // two.
    const row rows[] = {
        {"", false, "", ""},
        {"00 00 00", false, "", "00 00 00"},
        {"00 00 00 05 68 69", false, "", "00 00 00 05 68 69"},
        // A length near 2^32 must not wrap when added to the header size.
        {"FF FF FF FF 61", false, "", "FF FF FF FF 61"},
        {"00 00 00 00", true, "", ""},
        {"00 00 00 02 68 69", true, "68 69", ""},
        {"00 00 00 01 61 00 00 00 01 62", true, "61", "00 00 00 01 62"},
        {"00 00 00 01 61 00 00", true, "61", "00 00"},
    };
    for (const auto& r : rows) {
        std::string buffer = bytes(r.buffer);
        if (r.complete) {
            EXPECT_EQ(hex(mirn::depacketize(buffer)), hex(bytes(r.payload))) << r.buffer;
        } else {
            try {
                (void)mirn::depacketize(buffer);
                ADD_FAILURE() << r.buffer << ": no error";
            } catch (const mirn::packetize_incomplete_e& e) {
                EXPECT_EQ(e.where(), "mirn::depacketize");
            }
            // try_depacketize reports the same incomplete buffers as an empty optional instead of
            // an exception.
            EXPECT_FALSE(mirn::try_depacketize(buffer).has_value()) << r.buffer;
        }
        // Incomplete rows must leave the buffer unchanged, and complete rows must remove exactly
        // one frame.
        EXPECT_EQ(hex(buffer), hex(bytes(r.left))) << r.buffer;
    }
}

// Frames sent back to back and received in chunks of any size come out whole
// and in order.
TEST(PacketFrame, ReassemblesAStreamArrivingInArbitraryChunks) {
    const std::uint64_t seed = packet_test::fresh_seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    for (int round = 0; round < 50; ++round) {
        // Up to 29 frames a round; one payload in three is empty, so zero-length frames occur
        // between others.
        std::vector<std::string> sent(rng() % 30);
        std::string stream;
        for (auto& payload : sent) {
            payload.resize(rng() % 3 == 0 ? 0 : rng() % 700);
            for (char& c : payload) c = static_cast<char>(rng());
            stream += mirn::packetize(payload);
        }
        std::vector<std::string> received;
        std::string buffer;
        for (std::size_t at = 0; at < stream.size();) {
            // Chunks of 1 to 64 bytes, trimmed at the end of the stream, split headers and
            // payloads at arbitrary points.
            const std::size_t chunk = std::min<std::size_t>(1 + rng() % 64, stream.size() - at);
            buffer.append(stream, at, chunk);
            at += chunk;
            // Takes every whole frame the buffer holds now; the incomplete exception ends the loop
            // until the next chunk arrives.
            for (;;) {
                try {
                    received.push_back(mirn::depacketize(buffer));
                } catch (const mirn::packetize_incomplete_e&) {
                    break;
                }
            }
        }
        EXPECT_EQ(received, sent);
        // The last chunk completes the last frame, so no bytes may remain.
        EXPECT_TRUE(buffer.empty()) << hex(buffer);
    }
}

}  // namespace
