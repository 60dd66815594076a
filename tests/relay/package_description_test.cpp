// The description at the head of a plugin package.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "relay/package_description.h"

namespace {

using namespace std::string_literals;

using relay::parse_package_description;

// Per the cases: pairs are read only up to the first zero byte, keys and values lose surrounding
// spaces, tabs and carriage returns, empty and blank lines are skipped, a value keeps any '='
// after the first, and a repeated key keeps its last value.
TEST(PackageDescription, ReadsTrimmedPairsUpToTheFirstZeroByte) {
    struct good_case {
        const char* name;
        std::string head;
        mirn::string_map expected;
    };
    const good_case cases[] = {
        {"plain", "name=desktop\nversion=1.2\0payload=no"s,
         {{"name", "desktop"}, {"version", "1.2"}}},
        {"trimmed, CR LF, empty and blank lines",
         " name \t= desk top \r\n\r\n  \nsignature=QUJD\r\n\0"s,
         {{"name", "desk top"}, {"signature", "QUJD"}}},
        {"value with equals signs, empty value, last key wins",
         "a=b=c\nempty=\nk=1\nk=2\0"s, {{"a", "b=c"}, {"empty", ""}, {"k", "2"}}},
        {"empty description", "\0\1\2"s, {}},
    };
    for (const auto& c : cases) {
        const auto description = parse_package_description(c.head);
        ASSERT_TRUE(description.has_value()) << c.name;
        EXPECT_EQ(*description, c.expected) << c.name;
    }
}

// Without a zero byte there is no value at all, empty input included.
TEST(PackageDescription, NoZeroByteIsNoPackage) {
    EXPECT_FALSE(parse_package_description("name=desktop\nversion=1").has_value());
    EXPECT_FALSE(parse_package_description("").has_value());
}

// A line without '=' or with an empty key after trimming throws std::invalid_argument, whose
// message names the line.
TEST(PackageDescription, LinesThatAreNoPairsThrowNamingTheLine) {
    for (const std::string& head : {"name=x\nno pair here\0"s,
                                   "name=x\n\n = value\0"s}) {
        try {
            parse_package_description(head);
            FAIL() << "accepted: " << head;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("line "), std::string::npos) << e.what();
        }
    }
}

}  // namespace
