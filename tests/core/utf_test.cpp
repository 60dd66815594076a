/*
 * Checks xstd::utf8_to_wide and xstd::wide_to_utf8 against fixed tables and a sweep over the code
 * point range. Decoding turns each invalid or forbidden sequence into one U+FFFD and resumes at
 * the byte that broke it. Encoding writes each unit by value and joins a high-low surrogate pair
 * into four bytes. It replaces an unpaired surrogate with U+FFFD.
 */
#include "core/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(UtfTest, Utf8ToWideFollowsTheDecodingRules) {
    const struct {
        std::string name;
        std::string bytes;
        std::u16string wide;
    } cases[] = {
        {"ascii", "Az 09", u"Az 09"},
        {"nul", "a\0b"s, u"a\0b"s},
        {"two bytes", "\xC3\xA4", u"\u00E4"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"overlong zero", "\xC0\x80", u"\xFFFD"},
        {"overlong three", "\xE0\x80\xAF", u"\xFFFD"},
        {"overlong four", "\xF0\x8F\xBF\xBF", u"\xFFFD"},
        {"stray continuation", "a\x80z", u"a\xFFFDz"},
        {"FE and FF", "\xFE\xFF", u"\xFFFD\xFFFD"},
        {"cut by another byte", "\xE2\x82z", u"\xFFFDz"},
        {"cut by a lead byte", "\xE2\xC3\xA4", u"\xFFFD\u00E4"},
        {"cut by the end", "ab\xF0\x9F\x98", u"ab\xFFFD"},
        {"lone lead at the end", "\xC3", u"\xFFFD"},
        {"five-byte form", "\xF8\x88\x80\x80\x80", u"\xFFFD"},
        {"six-byte form", "\xFC\x84\x80\x80\x80\x80", u"\xFFFD"},
        {"surrogate code point", "\xED\xA0\x80", u"\xFFFD"},
        {"U+FFFE", "\xEF\xBF\xBE", u"\xFFFD"},
        {"U+FFFF", "\xEF\xBF\xBF", u"\xFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD"},
        {"highest below surrogates", "\xED\x9F\xBF", u"\uD7FF"},
        {"U+FFFD itself", "\xEF\xBF\xBD", u"\xFFFD"},
    };
    // Decoding rejects U+FFFE and U+FFFF while encoding writes U+FFFF as is, which is why the
    // round trip below skips both.
    for (const auto& c : cases) EXPECT_EQ(xstd::utf8_to_wide(c.bytes), c.wide) << c.name;
}

TEST(UtfTest, WideToUtf8EncodesByValueAndCombinesPairs) {
    const struct {
        std::string name;
        std::u16string wide;
        std::string bytes;
    } cases[] = {
        {"ascii", u"Az", "Az"},
        {"nul", u"\0"s, "\0"s},
        {"two bytes", u"\u00E4\u07FF", "\xC3\xA4\xDF\xBF"},
        {"three bytes", u"\u0800\u20AC\uFFFF", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
        {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"highest pair", u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
        {"lone high at the end", u"a\xD83D", "a\xEF\xBF\xBD"},
        {"lone high before a letter", u"\xD83Dz", "\xEF\xBF\xBDz"},
        {"lone low", u"\xDE00z", "\xEF\xBF\xBDz"},
        {"low before high", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"two highs then low", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(xstd::wide_to_utf8(c.wide), c.bytes) << c.name;
}

TEST(UtfTest, EveryValidCodePointRoundTrips) {
    // Steps by 0x3F, so the sweep reaches every encoding length and the whole supplementary range
    // without visiting each code point.
    for (char32_t code_point = 0; code_point <= 0x10FFFF; code_point += 0x3F) {
        if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point == 0xFFFE ||
            code_point == 0xFFFF) {
            continue;
        }
        std::u16string wide;
        if (code_point >= 0x10000) {
            // Example: U+1F600 minus 0x10000 is 0xF600; its top ten bits 0x3D give high unit
            // 0xD83D and its low ten bits 0x200 give low unit 0xDE00.
            wide += static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<char16_t>(code_point);
        }
        const std::string bytes = xstd::wide_to_utf8(wide);
        ASSERT_EQ(xstd::utf8_to_wide(bytes), wide) << std::hex << static_cast<unsigned>(code_point);
        // Re-encoding the decoded units must give the same bytes, so neither direction adds or
        // loses anything.
        ASSERT_EQ(xstd::wide_to_utf8(xstd::utf8_to_wide(bytes)), bytes);
    }
}

}  // namespace
