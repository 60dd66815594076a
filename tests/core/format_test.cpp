/*
 * Tests mirn::format: each %N% in the template is replaced by the N-th argument, counted from 1,
 * that was added with operator%, and str() or a conversion to std::string gives the result.
 */
#include "core/format.h"

#include <gtest/gtest.h>

namespace {

// A placeholder may repeat or appear out of order, and %% gives %. A number with no argument gives
// nothing, even one too big for any count. A % that is never closed, or that is followed by a
// non-digit, stays as written.
TEST(Format, PositionalPlaceholders) {
    struct row {
        const char* tmpl;
        std::vector<std::string> args;
        const char* expected;
    };
    const row rows[] = {
        {"[%1%] %2%", {"1234", "socket poller"}, "[1234] socket poller"},
        {"%2% before %1%", {"a", "b"}, "b before a"},
        {"%1%%1%", {"x"}, "xx"},
        {"100%% sure", {}, "100% sure"},
        {"slot %3% stays empty", {"a"}, "slot  stays empty"},
        {"no slots", {"ignored"}, "no slots"},
        {"ends in %12", {"a"}, "ends in %12"},
        {"ends in %", {}, "ends in %"},
        {"letter %d stays", {"a"}, "letter %d stays"},
        {"digits %12x then", {"a"}, "digits %12x then"},
        {"%99999999999999999999999% huge", {"a"}, " huge"},
        {"", {"a"}, ""},
    };
    for (const auto& r : rows) {
        mirn::format f(r.tmpl);
        for (const auto& a : r.args) f % a;
        EXPECT_EQ(f.str(), r.expected) << r.tmpl;
    }
}

TEST(Format, ArgumentsAreStreamed) {
    // The values are streamed; unsigned char 7 must come out as "7".
    EXPECT_EQ((mirn::format("%1% %2% %3% %4%") % 1234 % -5 % static_cast<unsigned char>(7) % 2.5).str(),
              "1234 -5 7 2.5");
    std::string s = mirn::format("%1%") % "text";
    EXPECT_EQ(s, "text");
}

}  // namespace
