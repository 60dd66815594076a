/*
 * Checks the plugin-side packet builder and reader against the program's own mirn packet functions
 * and against fixed hex strings. The first test encodes the same values with both encoders and
 * compares each result to the same expected text. The second writes with one side and reads with
 * the other. The third checks that a refused pop consumes nothing. Both sides read a packet from
 * its end, so values come back last-pushed first.
 */
#include "plugins/host/qorglint_packet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/packet.h"

namespace {

// Renders bytes as upper-case hex pairs separated by single spaces, so the bytes 0x2C, 0x01, 0x02
// become "2C 01 02", the form of the expected strings.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

// Both encodings must equal the expected text, which also makes them equal to each other. For
// example, 300 is 0x012C: its low byte 2C comes first, then 01, then 02, the count of value bytes.
TEST(QorglintPacket, TheHeadersExamplesAreThePacketFormat) {
    struct case_ {
        std::string ours;
        std::string program;
        std::string documented;
    } cases[] = {
        {[] { qorglint::packet_builder b; b.push_uint(0); return b.bytes(); }(),
         [] { mirn::packet p; mirn::push(p, std::uint32_t{0}); return p; }(), "00"},
        {[] { qorglint::packet_builder b; b.push_uint(300); return b.bytes(); }(),
         [] { mirn::packet p; mirn::push(p, std::uint32_t{300}); return p; }(), "2C 01 02"},
        {[] { qorglint::packet_builder b; b.push_int(-5); return b.bytes(); }(),
         [] { mirn::packet p; mirn::push(p, std::int32_t{-5}); return p; }(), "05 81"},
        {[] { qorglint::packet_builder b; b.push_string("ab"); return b.bytes(); }(),
         [] { mirn::packet p; mirn::push(p, "ab"); return p; }(), "61 62 02 01"},
        {[] { qorglint::packet_builder b; b.push_string("3.0"); b.push_string("remote-version"); return b.bytes(); }(),
         [] { mirn::packet p; mirn::push(p, "3.0"); mirn::push(p, "remote-version"); return p; }(),
         "33 2E 30 03 01 72 65 6D 6F 74 65 2D 76 65 72 73 69 6F 6E 0E 01"},
    };
    for (const case_& c : cases) {
        EXPECT_EQ(hex(c.ours), c.documented);
        EXPECT_EQ(hex(c.program), c.documented);
    }
}

// Values come out in reverse push order: "name", pushed last, is popped first.
TEST(QorglintPacket, ReadsWhatTheProgramWritesAndTheOtherWayRound) {
    mirn::packet p;
    mirn::push(p, std::uint64_t{0x1122334455667788});
    mirn::push(p, std::int32_t{-2147483647});
    mirn::push(p, true);
    // The explicit length 14 keeps the zero byte inside the string; the literal alone would end at
    // it.
    mirn::push(p, std::string("text\0with zero", 14));
    mirn::push(p, "name");
    qorglint::packet_reader reader(p.data(), static_cast<int>(p.size()));
    std::string name, text;
    bool flag = false;
    std::int32_t number = 0;
    std::uint64_t big = 0;
    ASSERT_TRUE(reader.pop_string(name));
    ASSERT_TRUE(reader.pop_string(text));
    ASSERT_TRUE(reader.pop_bool(flag));
    ASSERT_TRUE(reader.pop_int32(number));
    ASSERT_TRUE(reader.pop_uint(big));
    EXPECT_EQ(name, "name");
    EXPECT_EQ(text, std::string("text\0with zero", 14));
    EXPECT_TRUE(flag);
    EXPECT_EQ(number, -2147483647);
    EXPECT_EQ(big, 0x1122334455667788u);
    EXPECT_TRUE(reader.empty());

    // In the other direction, mirn::pop also takes the last-pushed value first, so "x" comes out
    // before the bool and the int.
    qorglint::packet_builder b;
    b.push_int(-70000);
    b.push_bool(false);
    b.push_string("x");
    mirn::packet back = b.bytes();
    EXPECT_EQ(mirn::pop<std::string>(back), "x");
    EXPECT_FALSE(mirn::pop<bool>(back));
    EXPECT_EQ(mirn::pop<std::int32_t>(back), -70000);
    EXPECT_TRUE(back.empty());
}

TEST(QorglintPacket, AFailedPopLeavesTheReaderWhereItWas) {
    struct case_ {
        std::string bytes;
        bool number_fails;
    } cases[] = {
        {"", true},
        {"\x05", true},        // five value bytes announced, none there
        {"\x09", true},        // more than eight value bytes
        {"ab\x05\x01", false},  // a string of five bytes announced, two there
        {"X", false},          // a bool is 'T' or 'F'
    };
    // Each row is too short or malformed for the pops tried. rest() still returning every byte
    // shows that no refused pop consumed anything. pop_uint is tried only on rows marked
    // number_fails.
    for (const case_& c : cases) {
        qorglint::packet_reader reader(c.bytes.data(), static_cast<int>(c.bytes.size()));
        std::string text;
        std::uint64_t number = 0;
        bool flag = false;
        EXPECT_FALSE(reader.pop_string(text));
        EXPECT_FALSE(reader.pop_bool(flag));
        if (c.number_fails) {
            EXPECT_FALSE(reader.pop_uint(number));
        }
        EXPECT_EQ(reader.rest(), c.bytes);
    }
}

}  // namespace
