/*
 * Tests mirn::exception and printf_format. Each exception is built from a location string, a
 * numeric code, an optional inner exception and printf-style arguments, and its description comes
 * from a template picked by the code. The tests cover how arguments fill a template, how a chain
 * of inner exceptions is printed and cloned, how classes declared with MIRN_DECLARE_EXCEPTION are
 * thrown through MIRN_THROW_NAMED, and how long descriptions and huge widths are capped.
 */
#include "core/exception.h"

#include <gtest/gtest.h>

namespace {

MIRN_DECLARE_EXCEPTION(sample_e, "sample message");

// A code without a template gives "no exception description found for code N", while 20000 has an
// empty template. A placeholder with no argument prints nothing, as the empty quotes from 22012
// show, and a string given where the template expects another type is printed as it is.
TEST(Exception, DescriptionComesFromTheCodeTemplate) {
    struct row {
        int code;
        std::initializer_list<mirn::printf_arg> args;
        std::string expected;
    };
    const row rows[] = {
        {22015, {}, "broken connection"},
        {22017, {"connect", 111, "Connection refused"},
         "socket function connect failed with error code 111, reason: Connection refused"},
        {22024, {-7}, "remote peer certificate check failed with error code -7"},
        {20000, {}, ""},
        {12345, {}, "no exception description found for code 12345"},
        {22022, {}, "no exception description found for code 22022"},
        // A template value that is missing prints nothing; a mismatched type
        // prints the value as it is.
        {22012, {}, "bad address '' or name resolving does not work"},
        {22019, {"text"}, "unknown socket type text"},
    };
    for (const auto& r : rows) {
        mirn::exception e("f", r.code, nullptr, r.args);
        EXPECT_EQ(e.description(), r.expected) << r.code;
        EXPECT_EQ(e.code(), r.code);
    }
}

// full_text gives one "code:description" line per exception, innermost first, joined by line feeds
// with none at the end; innermost follows the inner pointers to the last one.
TEST(Exception, FullTextListsTheChainInnermostFirst) {
    mirn::exception inner("mirn::object<int>::get", 20005, nullptr, {"a.cpp", 12, "get"});
    mirn::exception outer("mirn::socket::connect", 22017, &inner, {"connect", 10061, "refused"});
    EXPECT_EQ(outer.full_text(),
              "20005:exception thrown in a.cpp:12:get\n"
              "22017:socket function connect failed with error code 10061, reason: refused");
    EXPECT_EQ(outer.innermost().code(), 20005);
    EXPECT_EQ(mirn::exception("x", 22015, nullptr).full_text(), "22015:broken connection");
}

// clone copies every inner exception too: the copy has the same text and location, but its inner
// pointer differs from the original's.
TEST(Exception, CloneCopiesTheWholeChain) {
    mirn::exception a("a", 22015, nullptr);
    mirn::exception b("b", 22014, &a);
    mirn::exception c("c", 22013, &b);
    auto copy = c.clone();
    EXPECT_EQ(copy->where(), "c");
    EXPECT_EQ(copy->full_text(), c.full_text());
    ASSERT_NE(copy->inner(), nullptr);
    EXPECT_NE(copy->inner(), c.inner()) << "the inner exception must be a copy";
    EXPECT_EQ(copy->innermost().where(), "a");
}

// The description starts with the quoted class name and " thrown in " followed by this file's path
// and the line. The location and the declared message in quotes come after that.
TEST(Exception, NamedClassesUseCode20006) {
    try {
        MIRN_THROW_NAMED(sample_e, "mirn_packet<int>::pop");
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20006);
        EXPECT_EQ(e.where(), "mirn_packet<int>::pop");
        EXPECT_EQ(e.description().rfind("'sample_e' thrown in tests/core/exception_test.cpp:", 0), 0u)
            << e.description();
        EXPECT_NE(e.description().find(":mirn_packet<int>::pop 'sample message'"), std::string::npos);
    }
}

TEST(Exception, LongDescriptionsAreBounded) {
    // A 5000-character argument in the 20004 template is cut, so the whole description is 1023
    // bytes.
    mirn::exception e("f", 20004, nullptr, {std::string(5000, 'x')});
    EXPECT_EQ(e.description().size(), 1023u);
}

// The `l` length is accepted and ignored. -1 under %x prints as 32 bits. A lone % at the end
// stays, a missing argument prints nothing, and a huge width is capped, so %999999999d gives 256
// characters.
TEST(PrintfFormat, WidthsFlagsAndLengths) {
    auto fmt = [](std::string_view t, std::initializer_list<mirn::printf_arg> a) {
        return mirn::printf_format(t, std::span(a.begin(), a.size()));
    };
    EXPECT_EQ(fmt("[%02i]: %08X ", {3, 0xBEEFu}), "[03]: 0000BEEF ");
    EXPECT_EQ(fmt("%x %lu %ld", {255, 4000000000u, -5}), "ff 4000000000 -5");
    EXPECT_EQ(fmt("%x", {-1}), "ffffffff");
    EXPECT_EQ(fmt("%5s|%-5s|%.2s", {"ab", "cd", "xyz"}), "   ab|cd   |xy");
    EXPECT_EQ(fmt("100%% %", {}), "100% %");
    EXPECT_EQ(fmt("%s", {}), "");
    EXPECT_EQ(fmt("%d", {"not a number"}), "not a number");
    EXPECT_EQ(fmt("%999999999d", {1}).size(), 256u) << "widths are capped";
}

}  // namespace
