/*
 * Tests the value encoding of mirn::packet: push appends a value's bytes to the end and pop takes
 * them from the end, so values come back in reverse order of pushing. As the rows show, an integer
 * is written as its magnitude in little-endian bytes with no leading zeros, followed by one byte
 * holding the count of those bytes, with 0x80 added for a negative value. A string is written as
 * its raw bytes followed by its length, encoded as such an unsigned integer. Further tests cover
 * decoding of non-minimal forms, errors that leave the packet unchanged, packet_reader taking
 * several values before one commit, and a randomised round trip of every type.
 */
#include "core/packet.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <variant>
#include <vector>

#include "packet_test_support.h"

namespace {

using packet_test::bytes;
using packet_test::hex;
using mirn::packet;
using mirn::wire_long;
using mirn::wire_ulong;

// what labels a row in failure output, push fills an empty packet, and expected is the whole
// packet as spaced hex.
struct encoding_row {
    const char* what;
    std::function<void(packet&)> push;
    const char* expected;
};

TEST(Packet, EncodesLikeTheWorkedExamples) {
    // Worked example: -300 is 0x012C, written as 2C 01 and then the count 2 plus the sign bit,
    // 0x82; -1 is 01 81 in the same way.
    const encoding_row rows[] = {
        {"int 0", [](packet& p) { mirn::push(p, 0); }, "00"},
        {"int 25", [](packet& p) { mirn::push(p, 25); }, "19 01"},
        {"int -1", [](packet& p) { mirn::push(p, -1); }, "01 81"},
        {"int -300", [](packet& p) { mirn::push(p, -300); }, "2C 01 82"},
        {"unsigned int 0x1234", [](packet& p) { mirn::push(p, std::uint32_t{0x1234}); },
         "34 12 02"},
        {"uint64 0x0102030405", [](packet& p) { mirn::push(p, std::uint64_t{0x0102030405}); },
         "05 04 03 02 01 05"},
        {"bool true", [](packet& p) { mirn::push(p, true); }, "54"},
        {"bool false", [](packet& p) { mirn::push(p, false); }, "46"},
        {"string abc", [](packet& p) { mirn::push(p, std::string("abc")); }, "61 62 63 03 01"},
        {"abc, int 25, true",
         [](packet& p) {
             // Pushes concatenate, and each integer or string ends with its own count or length
             // byte, which is what lets pop start at the end.
             mirn::push(p, std::string("abc"));
             mirn::push(p, 25);
             mirn::push(p, true);
         },
         "61 62 63 03 01 19 01 54"},
        // The same bytes whatever the width: only the pop checks the range.
        {"zeros of every integer type",
         [](packet& p) {
             // Zero has no magnitude bytes, so each of the seven widths writes it as the single
             // count byte 00.
             mirn::push(p, std::uint16_t{0});
             mirn::push(p, std::uint32_t{0});
             mirn::push(p, wire_ulong{0});
             mirn::push(p, std::uint64_t{0});
             mirn::push(p, std::int32_t{0});
             mirn::push(p, wire_long{0});
             mirn::push(p, std::int64_t{0});
         },
         "00 00 00 00 00 00 00"},
        {"long -300 like int", [](packet& p) { mirn::push(p, wire_long{-300}); }, "2C 01 82"},
        {"unsigned long like unsigned int", [](packet& p) { mirn::push(p, wire_ulong{0x1234}); },
         "34 12 02"},
        {"uint16 max", [](packet& p) { mirn::push(p, std::uint16_t{0xFFFF}); }, "FF FF 02"},
        {"int64 max", [](packet& p) { mirn::push(p, std::numeric_limits<std::int64_t>::max()); },
         "FF FF FF FF FF FF FF 7F 08"},
        {"int64 min + 1",
         [](packet& p) { mirn::push(p, std::numeric_limits<std::int64_t>::min() + 1); },
         "FF FF FF FF FF FF FF 7F 88"},
        {"empty string", [](packet& p) { mirn::push(p, std::string()); }, "00"},
        {"string with NUL", [](packet& p) { mirn::push(p, std::string("a\0b", 3)); },
         "61 00 62 03 01"},
        {"C string", [](packet& p) { mirn::push(p, "abc"); }, "61 62 63 03 01"},
        {"null C string", [](packet& p) { mirn::push(p, static_cast<const char*>(nullptr)); },
         "00"},
        {"string_view",
         [](packet& p) { mirn::push(p, std::string_view("abcdef").substr(1, 2)); },
         "62 63 02 01"},
        {"mirn_packet form",
         [](packet& p) {
             // The per-type mirn_packet<T>::push form writes the same bytes as mirn::push: 25 as
             // 19 01, then "x" as 78 followed by its length, 01 01.
             mirn_packet<std::int32_t>::push(p, 25);
             mirn_packet<const char*>::push(p, "x");
         },
         "19 01 78 01 01"},
    };
    // Each row starts from an empty packet, so its bytes are compared on their own.
    for (const auto& row : rows) {
        packet p;
        row.push(p);
        EXPECT_EQ(hex(p), hex(bytes(row.expected))) << row.what;
    }
}

TEST(Packet, LongStringsCarryAMultiByteLength) {
    packet p;
    mirn::push(p, std::string(70000, 'x'));
    ASSERT_EQ(p.size(), 70000u + 4);
    // 70000 is 0x011170: bytes 70 11 01 and the count 03 make a four-byte length suffix after the
    // 70000 characters.
    EXPECT_EQ(hex(p.substr(70000)), "70 11 01 03");
    // pop reads the length from the end first, then takes that many characters before it, leaving
    // nothing behind.
    EXPECT_EQ(mirn::pop<std::string>(p), std::string(70000, 'x'));
    EXPECT_TRUE(p.empty());
}

TEST(Packet, PopsInReverseOrderOfPushes) {
    // These are the bytes of "abc", 25 and true pushed in that order, so the bool at the end is
    // popped first.
    packet p = bytes("61 62 63 03 01 19 01 54");
    bool flag = false;
    mirn_packet<bool>::pop(p, flag);
    EXPECT_TRUE(flag);
    std::int32_t number = 0;
    mirn_packet<std::int32_t>::pop(p, number);
    EXPECT_EQ(number, 25);
    std::string text;
    mirn_packet<std::string>::pop(p, text);
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(p.empty());
}

struct decoding_row {
    const char* input;
    // pop returns int64_t, so every type's result fits one expected column; this covers
    // wire_ulong's 0xFFFFFFFF.
    std::function<std::int64_t(packet&)> pop;
    std::int64_t expected;
    const char* left;  // what stays in the packet
};

// wire_long and wire_ulong hold their number in a value member, so it is unwrapped before the
// widening cast.
template <class T>
std::int64_t pop_number(packet& p) {
    const T value = mirn::pop<T>(p);
    if constexpr (std::is_same_v<T, wire_long> || std::is_same_v<T, wire_ulong>) {
        return value.value;
    } else {
        return static_cast<std::int64_t>(value);
    }
}

TEST(Packet, DecodesEveryValidForm) {
    // First row traced: FF FF FF 7F read little-endian is 0x7FFFFFFF, and 84 is the count 4 with
    // the sign bit, giving -2147483647.
    const decoding_row rows[] = {
        {"FF FF FF 7F 84", pop_number<std::int32_t>, -2147483647, ""},
        {"FF FF FF 7F 04", pop_number<wire_long>, 2147483647, ""},
        {"FF FF FF FF 04", pop_number<wire_ulong>, 0xFFFFFFFF, ""},
        // Leading zero bytes and a negative zero are accepted.
        {"05 00 02", pop_number<std::uint32_t>, 5, ""},
        {"05 00 00 00 00 00 00 00 08", pop_number<std::uint64_t>, 5, ""},
        {"05 00 82", pop_number<std::int32_t>, -5, ""},
        {"80", pop_number<std::int64_t>, 0, ""},
        {"FF FF 02", pop_number<std::uint16_t>, 0xFFFF, ""},
        // Only the value's own bytes are taken.
        {"AA BB 19 01", pop_number<std::int32_t>, 25, "AA BB"},
        {"05 05 01", pop_number<std::uint16_t>, 5, "05"},
    };
    // left shows that pop consumes only the count byte and the bytes it announces; in 05 05 01 the
    // count 1 takes one 05 and the first 05 stays.
    for (const auto& row : rows) {
        packet p = bytes(row.input);
        EXPECT_EQ(row.pop(p), row.expected) << row.input;
        EXPECT_EQ(hex(p), hex(bytes(row.left))) << row.input;
    }
}

// parse expects packet_parse_e and too_big expects packet_number_too_big_e; expect_failure matches
// the caught type against it.
enum class failure { parse, too_big };

// function is the text the error's where() must report.
struct error_row {
    const char* input;
    std::function<void(packet&)> pop;
    failure expected;
    const char* function;
};

// Discards the popped value, so rows differ only in the type they pop.
template <class T>
void pop_and_drop(packet& p) {
    (void)mirn::pop<T>(p);
}

// Copies the packet first so it can check that a failed pop changed nothing; a pop that succeeds
// is reported, and any other exception type fails the test on its own.
void expect_failure(const error_row& row) {
    packet p = bytes(row.input);
    const packet before = p;
    try {
        row.pop(p);
        ADD_FAILURE() << row.input << " " << row.function << ": no error";
    } catch (const mirn::packet_parse_e& e) {
        EXPECT_EQ(row.expected, failure::parse) << row.input << " " << e.description();
        EXPECT_EQ(e.where(), row.function) << row.input;
    } catch (const mirn::packet_number_too_big_e& e) {
        EXPECT_EQ(row.expected, failure::too_big) << row.input << " " << e.description();
        EXPECT_EQ(e.where(), row.function) << row.input;
    }
    EXPECT_EQ(hex(p), hex(before)) << row.input << ": a failed pop must leave the packet";
}

// where() for string pops spells out the full std::string type, so several rows share it from
// here.
constexpr const char* string_pop =
    "mirn_packet<class std::basic_string<char,struct std::char_traits<char>,"
    "class std::allocator<char> > >::pop";

TEST(Packet, MalformedValuesThrowAndLeaveThePacket) {
    // Traced cases: in 01 02 the count 2 announces two bytes but one is present, so it is a parse
    // error even for a wide type; 01 02 03 03 announces three value bytes, more than uint16_t
    // holds, so the number is too big. FF FF FF FF 04 is 0xFFFFFFFF, beyond int32_t's positive
    // range, and 00 00 00 80 84 is -(2^31), refused as well because its magnitude exceeds that
    // range.
    const error_row rows[] = {
        {"", pop_and_drop<bool>, failure::parse, "mirn_packet<bool>::pop"},
        {"", pop_and_drop<std::uint16_t>, failure::parse, "mirn_packet<unsigned short>::pop"},
        {"", pop_and_drop<std::uint32_t>, failure::parse, "mirn_packet<unsigned int>::pop"},
        {"", pop_and_drop<wire_ulong>, failure::parse, "mirn_packet<unsigned long>::pop"},
        {"", pop_and_drop<std::uint64_t>, failure::parse, "mirn_packet<unsigned __int64>::pop"},
        {"", pop_and_drop<std::int32_t>, failure::parse, "mirn_packet<int>::pop"},
        {"", pop_and_drop<wire_long>, failure::parse, "mirn_packet<long>::pop"},
        {"", pop_and_drop<std::int64_t>, failure::parse, "mirn_packet<__int64>::pop"},
        {"", pop_and_drop<std::string>, failure::parse, string_pop},
        {"74", pop_and_drop<bool>, failure::parse, "mirn_packet<bool>::pop"},
        {"54 00", pop_and_drop<bool>, failure::parse, "mirn_packet<bool>::pop"},
        // Fewer bytes than the count announces; checked before the width.
        {"01 02", pop_and_drop<std::uint32_t>, failure::parse, "mirn_packet<unsigned int>::pop"},
        {"09", pop_and_drop<std::uint16_t>, failure::parse, "mirn_packet<unsigned short>::pop"},
        {"FF 83", pop_and_drop<std::int32_t>, failure::parse, "mirn_packet<int>::pop"},
        // More value bytes than the type holds.
        {"01 02 03 03", pop_and_drop<std::uint16_t>, failure::too_big,
         "mirn_packet<unsigned short>::pop"},
        {"01 02 03 04 05 05", pop_and_drop<std::uint32_t>, failure::too_big,
         "mirn_packet<unsigned int>::pop"},
        {"01 02 03 04 05 05", pop_and_drop<wire_ulong>, failure::too_big,
         "mirn_packet<unsigned long>::pop"},
        {"01 02 03 04 05 06 07 08 09 09", pop_and_drop<std::uint64_t>, failure::too_big,
         "mirn_packet<unsigned __int64>::pop"},
        {"01 02 03 04 05 85", pop_and_drop<std::int32_t>, failure::too_big,
         "mirn_packet<int>::pop"},
        {"01 02 03 04 05 06 07 08 09 89", pop_and_drop<std::int64_t>, failure::too_big,
         "mirn_packet<__int64>::pop"},
        // Magnitudes outside the positive range, the most negative values included.
        {"FF FF FF FF 04", pop_and_drop<std::int32_t>, failure::too_big, "mirn_packet<int>::pop"},
        {"00 00 00 80 84", pop_and_drop<std::int32_t>, failure::too_big, "mirn_packet<int>::pop"},
        {"00 00 00 80 04", pop_and_drop<wire_long>, failure::too_big, "mirn_packet<long>::pop"},
        {"00 00 00 00 00 00 00 80 88", pop_and_drop<std::int64_t>, failure::too_big,
         "mirn_packet<__int64>::pop"},
        // Strings: shorter than their length (the length stays too), or a
        // length that is itself malformed.
        {"61 62 05 01", pop_and_drop<std::string>, failure::parse, string_pop},
        {"FF FF FF FF 04", pop_and_drop<std::string>, failure::parse, string_pop},
        {"03", pop_and_drop<std::string>, failure::parse, string_pop},
        {"01 00 00 00 00 05", pop_and_drop<std::string>, failure::too_big, string_pop},
    };
    // String rows: 61 62 05 01 announces five characters but holds two; FF FF FF FF 04 announces
    // far more than present; 03 is a length whose count has no bytes; 01 00 00 00 00 05 is a
    // length with five value bytes, too big for its unsigned type.
    for (const auto& row : rows) expect_failure(row);
}

TEST(Packet, ErrorsDescribeClassFunctionAndReason) {
    packet p;
    try {
        (void)mirn::pop<std::int32_t>(p);
        FAIL() << "no error";
    } catch (const mirn::exception& e) {
        // Caught through the base mirn::exception, the error still carries its own code, and its
        // description names the class, the function and the reason.
        EXPECT_EQ(e.code(), 20006);
        EXPECT_NE(e.description().find("'packet_parse_e'"), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("mirn_packet<int>::pop 'error parsing packet'"),
                  std::string::npos)
            << e.description();
    }
}

// Pops refuse a magnitude of 2^31 or 2^63, as the error rows show, and push likewise refuses each
// signed type's most negative value.
TEST(Packet, MostNegativeValuesCannotBePushed) {
    struct row {
        std::function<void(packet&)> push;
        const char* function;
    };
    const row rows[] = {
        {[](packet& p) { mirn::push(p, std::numeric_limits<std::int32_t>::min()); },
         "mirn_packet<int>::push"},
        {[](packet& p) { mirn::push(p, wire_long{std::numeric_limits<std::int32_t>::min()}); },
         "mirn_packet<long>::push"},
        {[](packet& p) { mirn::push(p, std::numeric_limits<std::int64_t>::min()); },
         "mirn_packet<__int64>::push"},
    };
    for (const auto& r : rows) {
        // Starting from non-empty contents shows that a refused push appends nothing.
        packet p = "kept";
        try {
            r.push(p);
            ADD_FAILURE() << r.function << ": no error";
        } catch (const mirn::packet_number_too_big_e& e) {
            EXPECT_EQ(e.where(), r.function);
        }
        EXPECT_EQ(p, "kept") << r.function;
    }
}

TEST(Packet, ReaderTakesSeveralValuesAsOneStep) {
    packet p;
    mirn::push(p, std::string("name"));
    mirn::push(p, std::uint32_t{7});
    mirn::push(p, true);
    const packet pushed = p;

    mirn::packet_reader reader(p);
    EXPECT_TRUE(reader.pop<bool>());
    EXPECT_EQ(reader.pop<std::uint32_t>(), 7u);
    // Only the string's six bytes remain unread, "name" and then its length 04 01, so asking for a
    // bool there fails.
    EXPECT_THROW(reader.pop<bool>(), mirn::packet_parse_e);
    EXPECT_EQ(reader.unread(), 6u) << "a failed read leaves the reader in place";
    EXPECT_EQ(p, pushed) << "nothing is removed before commit";
    EXPECT_EQ(reader.pop<std::string>(), "name");
    // commit removes every byte the reader has taken from p in one step, so an earlier failed read
    // costs nothing.
    reader.commit(p);
    EXPECT_TRUE(p.empty());
}

using any_value = std::variant<bool, std::uint16_t, std::uint32_t, wire_ulong, std::uint64_t,
                               std::int32_t, wire_long, std::int64_t, std::string>;

// Values of every bit length, so that every count of value bytes occurs.
template <class Raw>
Raw random_integer(std::mt19937_64& rng) {
    // Drawing a bit length from 0 to digits makes every count of magnitude bytes occur.
    constexpr int value_bits = std::numeric_limits<Raw>::digits;  // without the sign
    const int bits = static_cast<int>(rng() % (value_bits + 1));
    // Shifting a 64-bit draw right by 64 - bits leaves a magnitude below 2^bits; bits 0 is handled
    // apart because shifting by 64 is undefined.
    const std::uint64_t magnitude = bits == 0 ? 0 : rng() >> (64 - bits);
    if constexpr (std::is_signed_v<Raw>) {
        const auto value = static_cast<Raw>(magnitude);
        // digits excludes the sign bit, so the magnitude is at most the type's maximum, and
        // negating it never yields the most negative value, which push refuses.
        return (rng() & 1) != 0 ? static_cast<Raw>(-value) : value;
    } else {
        return static_cast<Raw>(magnitude);
    }
}

std::string random_text(std::mt19937_64& rng) {
    // Lengths up to 299 of arbitrary bytes, NUL included, so lengths above 255 need a two-byte
    // length.
    std::string text(rng() % 300, '\0');
    for (char& c : text) c = static_cast<char>(rng());
    return text;
}

any_value random_value(std::mt19937_64& rng) {
    // Picks an alternative by index: cases 0 to 7 follow any_value's order, and the default is
    // index 8, the string.
    switch (rng() % std::variant_size_v<any_value>) {
        case 0: return (rng() & 1) != 0;
        case 1: return random_integer<std::uint16_t>(rng);
        case 2: return random_integer<std::uint32_t>(rng);
        case 3: return wire_ulong{random_integer<std::uint32_t>(rng)};
        case 4: return random_integer<std::uint64_t>(rng);
        case 5: return random_integer<std::int32_t>(rng);
        case 6: return wire_long{random_integer<std::int32_t>(rng)};
        case 7: return random_integer<std::int64_t>(rng);
        default: return random_text(rng);
    }
}

TEST(Packet, RandomValuesOfEveryTypeRoundTrip) {
    const std::uint64_t seed = packet_test::fresh_seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    for (int round = 0; round < 300; ++round) {
        // Up to 39 values per round; zero values tests the empty packet.
        std::vector<any_value> values(rng() % 40);
        for (auto& value : values) value = random_value(rng);
        packet p;
        for (const auto& value : values) {
            std::visit([&](const auto& v) { mirn::push(p, v); }, value);
        }
        // Pops in reverse order of pushing, naming each value's position from the end on failure.
        for (auto it = values.rbegin(); it != values.rend(); ++it) {
            std::visit(
                [&](const auto& expected) {
                    using T = std::decay_t<decltype(expected)>;
                    ASSERT_TRUE(mirn::pop<T>(p) == expected) << "value " << (it - values.rbegin());
                },
                *it);
        }
        // Every pushed byte must be consumed by the pops.
        EXPECT_TRUE(p.empty()) << hex(p);
    }
}

}  // namespace
