/*
 * Tests the packet encoding of mirn::string_map. Push writes the entries in unsigned byte order of
 * key, each key before its value, and then the entry count. Pop reads them back from the packet's
 * end, count first. Round trips of random maps check that the two directions agree. Malformed
 * input must throw either a parse error or a number-too-big error and leave the packet exactly as
 * it was.
 */
#include "core/string_map_packet.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "packet_test_support.h"

namespace {

using mirn::packet;
using mirn::string_map;
using packet_test::bytes;
using packet_test::hex;

TEST(StringMapPacket, PushesKeyThenValueInByteOrderThenTheCount) {
    packet p;
    // 'z' (7A) sorts before the byte 80: bytes compare as unsigned values.
    mirn::push(p, string_map{{"\x80", ""}, {"z", "1"}, {"a", "22"}});
    EXPECT_EQ(hex(p), hex(bytes("61 01 01  32 32 02 01 "
                                "7A 01 01  31 01 01 "
                                "80 01 01  00 "
                                "03 01")));
    packet empty;
    mirn::push(empty, string_map{});
    EXPECT_EQ(hex(empty), "00");
}

TEST(StringMapPacket, PopsCountThenValueThenKey) {
    // The prefix shows that pop takes only the map's bytes from the end and leaves earlier content
    // untouched.
    packet p = "prefix";
    mirn::push(p, std::string("b"));
    mirn::push(p, std::string("2"));
    mirn::push(p, std::string("a"));  // keys out of order are accepted
    mirn::push(p, std::string("1"));
    mirn::push(p, std::uint32_t{2});
    string_map map;
    mirn_packet<string_map>::pop(p, map);
    EXPECT_EQ(map, (string_map{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(p, "prefix");
}

TEST(StringMapPacket, RandomMapsRoundTrip) {
    const std::uint64_t seed = packet_test::fresh_seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    auto random_text = [&rng] {
        // Texts are 0 to 19 arbitrary bytes, including NUL and bytes above 0x7F; assigning into
        // the map keeps one entry per repeated key.
        std::string text(rng() % 20, '\0');
        for (char& c : text) c = static_cast<char>(rng());
        return text;
    };
    for (int round = 0; round < 200; ++round) {
        string_map map;
        for (auto n = rng() % 30; n > 0; --n) map[random_text()] = random_text();
        packet p;
        mirn::push(p, map);
        EXPECT_EQ(mirn::pop<string_map>(p), map);
        // Nothing may remain, so pop consumed exactly what push wrote.
        EXPECT_TRUE(p.empty()) << hex(p);
    }
}

// Pushes each text in order, then lets `count` append whatever count bytes the case needs, so
// well-formed and broken counts share one builder.
packet entries(std::initializer_list<const char*> texts, std::function<void(packet&)> count) {
    packet p;
    for (const char* text : texts) mirn::push(p, text);
    count(p);
    return p;
}

std::function<void(packet&)> count_of(std::uint32_t n) {
    return [n](packet& p) { mirn::push(p, n); };
}

TEST(StringMapPacket, MalformedMapsThrowAndLeaveThePacket) {
    struct row {
        const char* what;
        packet input;
        bool parse_error;  // else number too big
    };
    // Each row is copied before the pop so its input stays available for the comparison
    // afterwards.
    const row rows[] = {
        {"empty packet", "", true},
        {"count larger than the entries", entries({"a", "1"}, count_of(2)), true},
        {"count of 2^32 - 1 over few bytes", entries({"a", "1"}, count_of(0xFFFFFFFF)), true},
        {"value without key", entries({"1"}, count_of(1)), true},
        {"repeated key", entries({"a", "1", "a", "2"}, count_of(2)), true},
        {"count with five value bytes",
         entries({"a", "1"}, [](packet& p) { p += bytes("01 00 00 00 00 05"); }), false},
        {"string shorter than its length",
         entries({}, [](packet& p) { p += bytes("61 05 01 61 01 01 01 01"); }), true},
    };
    for (const auto& r : rows) {
        packet p = r.input;
        try {
            (void)mirn::pop<string_map>(p);
            ADD_FAILURE() << r.what << ": no error";
        } catch (const mirn::packet_parse_e&) {
            EXPECT_TRUE(r.parse_error) << r.what;
        } catch (const mirn::packet_number_too_big_e&) {
            EXPECT_FALSE(r.parse_error) << r.what;
        }
        // Whichever error was thrown, the packet must be byte for byte what it was before the pop.
        EXPECT_EQ(hex(p), hex(r.input)) << r.what;
    }
}

}  // namespace
