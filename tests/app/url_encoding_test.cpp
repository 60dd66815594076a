/*
 * Checks the URL encoding helpers by round trips and fixed inputs: url_encode escapes every byte
 * except letters, digits and underscore as lower-case %xx and turns a space into '+', url_decode
 * takes both hex cases and keeps malformed escapes as they are, and split_query and query_map turn
 * a query string into decoded pairs.
 */
#include "app/url_encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlEncoding, EncodesAllButLettersDigitsAndUnderscore) {
    const struct {
        std::string plain, encoded;
    } cases[] = {
        {"", ""},
        {"abc_XYZ_019", "abc_XYZ_019"},
        {"a b", "a+b"},
        {"http://x.org/?a=1&b=2", "http%3a%2f%2fx%2eorg%2f%3fa%3d1%26b%3d2"},
        {"100%+", "100%25%2b"},
        {std::string("\0\xff", 2), "%00%ff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qor::url_encode(c.plain), c.encoded) << c.plain;
        EXPECT_EQ(qor::url_decode(c.encoded), c.plain) << c.encoded;
    }
}

TEST(UrlEncoding, DecodingKeepsMalformedEscapesLiterally) {
    const struct {
        const char* encoded;
        const char* decoded;
    } cases[] = {
        {"a+b%20c", "a b c"}, {"%4A%4a", "JJ"}, {"100%", "100%"}, {"%4", "%4"},
        {"%zz", "%zz"},       {"%%41", "%A"},   {"%g1x", "%g1x"}, {"++", "  "},
    };
    for (const auto& c : cases) EXPECT_EQ(qor::url_decode(c.encoded), c.decoded) << c.encoded;
}

TEST(UrlEncoding, QueriesSplitIntoDecodedPairsAtTheFirstEquals) {
    // Empty parts between "&&" and after the last '&' yield no pair, a part without '=' gets an
    // empty value, and only the first '=' splits, so "c=d" stays whole.
    const qor::query_pairs pairs = qor::split_query("show&control=grant&&a%3Db=c=d&x+y=%26&");
    const qor::query_pairs expected = {
        {"show", ""}, {"control", "grant"}, {"a=b", "c=d"}, {"x y", "&"}};
    EXPECT_EQ(pairs, expected);
    EXPECT_TRUE(qor::split_query("").empty());
}

TEST(UrlEncoding, QueryMapKeepsTheLaterOfTwoEqualKeys) {
    const auto map = qor::query_map("k=1&j=2&k=3");
    EXPECT_EQ(map, (std::map<std::string, std::string>{{"j", "2"}, {"k", "3"}}));
}

}  // namespace
