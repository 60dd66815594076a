/*
 * Table tests for the xstd text helpers: hex encoding, line-end stripping, ASCII case mapping,
 * trimming by a byte set, splitting on any of a set of delimiters, and joining.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(TextTest, ToHexGivesTwoLowerCaseDigitsPerByteHighHalfFirst) {
    EXPECT_EQ(xstd::to_hex("\x00\xAB"s), "00ab");
    EXPECT_EQ(xstd::to_hex(""), "");
    EXPECT_EQ(xstd::to_hex("\x01\x7F\x80\xFF"s), "017f80ff");
}

TEST(TextTest, StripLineEndRemovesEveryTrailingCarriageReturnAndLineFeed) {
    const struct {
        std::string text, expected;
    } cases[] = {
        {"line\r\n", "line"},        {"line\n\r\n\r", "line"}, {"a\r\nb\n", "a\r\nb"},
        {"\r\n\r\n", ""},            {"", ""},                 {"no end", "no end"},
        {"tab\t\n", "tab\t"},
    };
    // Only the trailing run of \r and \n goes, in any mix; an inner \r\n and a tab before the end
    // stay.
    for (const auto& c : cases) EXPECT_EQ(xstd::strip_line_end(c.text), c.expected) << c.text;
}

TEST(TextTest, CaseMappingChangesAsciiLettersOnly) {
    EXPECT_EQ(xstd::to_lower("MiXeD 123 \xC4"s), "mixed 123 \xC4"s);
    EXPECT_EQ(xstd::to_upper("MiXeD 123 \xE4"s), "MIXED 123 \xE4"s);
    // The embedded NUL shows that the whole std::string length is processed, not just up to the
    // first zero byte.
    EXPECT_EQ(xstd::to_lower("a\0B"s), "a\0b"s);
}

TEST(TextTest, TrimRemovesLeadingAndTrailingBytesOfTheSet) {
    const struct {
        std::string set, text, expected;
    } cases[] = {
        {" \t", "  \tvalue x \t", "value x"},
        {" ", "    ", ""},
        {" ", "", ""},
        {"", " kept ", " kept "},
        {"xy", "xyaxyb yx", "axyb "},
        {"\0"s, "\0a\0"s, "a"},
    };
    // Inner bytes of the set survive ("axyb "), an empty set changes nothing, and a NUL in the set
    // counts as an ordinary byte.
    for (const auto& c : cases) EXPECT_EQ(xstd::trim(c.set, c.text), c.expected) << c.text;
}

TEST(TextTest, SplitDropsEmptyTokens) {
    const struct {
        std::string delimiters, text;
        std::vector<std::string> expected;
    } cases[] = {
        {" ,", "80, 443,,8080 ", {"80", "443", "8080"}},
        {",", ",,,", {}},
        {",", "", {}},
        {",", "one", {"one"}},
        {"", "a b", {"a b"}},
        {"/", "/usr//lib/", {"usr", "lib"}},
    };
    // Any single byte of the set separates tokens, and an empty set leaves the whole text as one
    // token.
    for (const auto& c : cases) EXPECT_EQ(xstd::split(c.delimiters, c.text), c.expected) << c.text;
}

TEST(TextTest, JoinPutsTheSeparatorBetweenElements) {
    EXPECT_EQ(xstd::join({}, ", "), "");
    EXPECT_EQ(xstd::join({"a"}, ", "), "a");
    EXPECT_EQ(xstd::join({"a", "", "c"}, ", "), "a, , c");
    EXPECT_EQ(xstd::join({"x", "y"}, ""), "xy");
}

TEST(TextTest, JoinOfSplitRestoresSingleDelimitedText) {
    const std::string text = "alpha beta gamma";
    // This holds only because the text has single spaces: split drops empty tokens, so doubled
    // delimiters would not come back.
    EXPECT_EQ(xstd::join(xstd::split(" ", text), " "), text);
}

}  // namespace
