// Connection method records: the packed form and its round trip, damaged
// packed forms, the attempt descriptions, endpoints and dotted quads, and the
// order of the list with the last success first.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/packet_errors.h"
#include "tests/rpt/mux_test_support.h"
#include "tests/transports/auto_transport_test_support.h"
#include "transports/method_description.h"
#include "transports/method_order.h"

namespace {

using auto_transport_test::summaries;

// Uses edge values in each field: an empty host and one with an embedded NUL, zero and maximum
// addresses, ports and 32-bit values. A round trip of this record therefore exercises every list.
connect_method every_field() {
    return {"httpt-proxy",
            {"server:80", "", std::string("bin\0ary", 7)},
            {{0x0A090909, 3128}, {0xFFFFFFFF, 65535}, {0, 0}},
            {0, 1, 0xFFFFFFFF},
            {7615, 0, 65535},
            123};
}

TEST(connect_method, packed_forms_round_trip_without_the_priority) {
    const std::vector<connect_method> methods{
        every_field(), connect_method{}, connect_method{"direct", {}, {{0x7F000001, 7615}}, {}, {}},
        connect_method{"wininet-https", {"server", "orig", "42"}, {}, {}, {443, 7615}, -5}};
    // The loop copies each record, so clearing the copy's priority leaves `methods` unchanged.
    for (connect_method method : methods) {
        connect_method back = connect_method::unpack(method.pack());
        // The priority is not part of the packed form and comes back as 0, so the expected copy is
        // set to 0. For example, the wininet-https record packed with -5 must compare equal to
        // itself with 0.
        method.priority = 0;
        EXPECT_EQ(back, method) << auto_transport_test::summary(method);
    }
}

TEST(connect_method, packs_the_lists_as_elements_then_count) {
    const connect_method direct{"direct", {"h"}, {{0x0A010203, 7615}}, {}, {443}, 1000};
    // "direct" 06 01 | "h" 01 01, count 01 01 | 10.1.2.3 as 03 02 01 0A 04, port BF 1D 02,
    // count 01 01 | no values: 00 | port 443 BB 01 02, count 01 01
    const std::string expected = std::string("direct\x06\x01", 8) +
                                 std::string("h\x01\x01\x01\x01", 5) +
                                 std::string("\x03\x02\x01\x0A\x04\xBF\x1D\x02\x01\x01", 10) +
                                 std::string("\x00", 1) + std::string("\xBB\x01\x02\x01\x01", 5);
    // The expected string is joined from pieces with explicit lengths, because a plain literal
    // would stop at the "\x00" byte.
    EXPECT_EQ(direct.pack(), expected);
}

struct damaged_case {
    const char* name;
    std::string packed;
};

// Prints only the case name, so failure messages and test listings do not show raw packed bytes.
void PrintTo(const damaged_case& c, std::ostream* out) { *out << c.name; }

class damaged_packed_form : public ::testing::TestWithParam<damaged_case> {};

TEST_P(damaged_packed_form, throws_a_packet_error) {
    try {
        // The test can pass only through the catch. If unpack returns normally, FAIL() records a
        // failure.
        connect_method::unpack(GetParam().packed);
        FAIL() << "unpacked";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20006);
        // A code check alone is not enough. The dynamic_cast through the base also requires one of
        // the two packet exception types.
        const bool packet_error = dynamic_cast<const mirn::packet_parse_e*>(&e) ||
                                  dynamic_cast<const mirn::packet_number_too_big_e*>(&e);
        EXPECT_TRUE(packet_error) << e.description();
    }
}

// The cut and extra-byte cases are derived from every_field's packed form, and the rest are
// hand-built. The lambda turns each case name into the test's name suffix, so names must stay
// identifier-like.
INSTANTIATE_TEST_SUITE_P(
    forms, damaged_packed_form,
    ::testing::Values(damaged_case{"empty", ""},
                      damaged_case{"cut_at_the_front", every_field().pack().substr(3)},
                      damaged_case{"cut_at_the_end",
                                   every_field().pack().substr(0, every_field().pack().size() - 1)},
                      damaged_case{"extra_byte_in_front", "X" + every_field().pack()},
                      damaged_case{"count_beyond_the_bytes",
                                   std::string("\xFF\xFF\xFF\xFF\x04", 5)},
                      damaged_case{"count_too_wide", std::string("\x01\x02\x03\x04\x05\x06", 6)},
                      damaged_case{"only_the_lists", std::string("\x00\x00\x00\x00", 4)}),
    [](const auto& info) { return std::string(info.param.name); });

struct description_case {
    connect_method method;
    const char* text;
};

void PrintTo(const description_case& c, std::ostream* out) { *out << c.text; }

class method_description : public ::testing::TestWithParam<description_case> {};

TEST_P(method_description, names_the_attempt) {
    EXPECT_EQ(mirn::describe_method(GetParam().method), GetParam().text);
}

// Shared by the description cases below.
const ip_endpoint server{0x0A000001, 7615};
const ip_endpoint proxy{0x0A090909, 3128};

// As the expected texts show, a first host is named instead of the address when present, and a
// port list adds "->port". A missing host or address prints "(none)", and an unknown method name
// prints the name alone.
INSTANTIATE_TEST_SUITE_P(
    methods, method_description,
    ::testing::Values(
        description_case{{"direct", {}, {server}, {}, {}}, "TCP connection to 10.0.0.1:7615"},
        description_case{{"https-direct", {}, {{0x0A000001, 443}}, {}, {}},
                         "HTTPS connection to 10.0.0.1:443"},
        description_case{{"rudp", {}, {server}, {}, {}}, "RUDP connection to 10.0.0.1:7615"},
        description_case{{"httpt-direct", {"orig"}, {{0x0A000001, 80}}, {}, {7615}},
                         "HTTP tunnel to 10.0.0.1:80->7615"},
        description_case{{"httpt-proxy", {"server:80", "orig"}, {proxy}, {}, {7615}},
                         "HTTP tunnel to server:80->7615 through web proxy 10.9.9.9:3128"},
        description_case{{"https", {"server:443"}, {proxy}, {}, {}},
                         "HTTPS connection to server:443 through web proxy 10.9.9.9:3128"},
        description_case{{"httpt-https", {"server:443", "orig"}, {proxy}, {}, {7615}},
                         "HTTP tunnel to server:443->7615 through HTTPS connection on web proxy "
                         "10.9.9.9:3128"},
        description_case{{"wininet-http", {"server", "orig", ""}, {}, {}, {80, 7615}},
                         "WININET HTTP tunnel to server:80->7615"},
        description_case{{"wininet-https", {"server", "orig", "42"}, {}, {}, {443, 7615}},
                         "WININET HTTPS tunnel to server:443->7615"},
        description_case{{"direct", {}, {}, {}, {}}, "TCP connection to (none)"},
        description_case{{"wininet-http", {}, {}, {}, {80}},
                         "WININET HTTP tunnel to (none):80->(none)"},
        description_case{{"carrier-pigeon", {}, {}, {}, {}}, "carrier-pigeon"}));

TEST(ip_endpoint, prints_the_address_most_significant_byte_first) {
    EXPECT_EQ((ip_endpoint{0xC0A80001, 443}).text(), "192.168.0.1:443");
    EXPECT_EQ((ip_endpoint{0, 0}).text(), "0.0.0.0:0");
    // A default endpoint is not known.
    EXPECT_FALSE(ip_endpoint{}.known());
}

struct quad_case {
    const char* text;
    std::optional<std::uint32_t> address;
};

void PrintTo(const quad_case& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class dotted_quad : public ::testing::TestWithParam<quad_case> {};

TEST_P(dotted_quad, reads_exactly_four_numbers) {
    EXPECT_EQ(mirn::parse_dotted_quad(GetParam().text), GetParam().address);
}

// Only exactly four decimal parts, each up to 255, are accepted. Leading zeros still read as
// decimal, so "010" gives 10. Surrounding text, empty parts and overflowing digits give nullopt.
INSTANTIATE_TEST_SUITE_P(
    texts, dotted_quad,
    ::testing::Values(quad_case{"10.1.2.3", 0x0A010203}, quad_case{"255.255.255.255", 0xFFFFFFFF},
                      quad_case{"0.0.0.0", 0}, quad_case{"010.001.2.3", 0x0A010203},
                      quad_case{"256.1.2.3", std::nullopt}, quad_case{"1.2.3", std::nullopt},
                      quad_case{"1.2.3.4.5", std::nullopt}, quad_case{"1.2.3.4:80", std::nullopt},
                      quad_case{" 1.2.3.4", std::nullopt}, quad_case{"1..2.3", std::nullopt},
                      quad_case{"server", std::nullopt}, quad_case{"", std::nullopt},
                      quad_case{"99999999999.1.2.3", std::nullopt}));

// Builds a one-address direct method, so each destination differs only by address, port and
// priority.
connect_method direct(std::uint32_t address, std::uint16_t port, std::int32_t priority) {
    return {"direct", {}, {{address, port}}, {}, {}, priority};
}

TEST(method_order, interleaves_destinations_by_priority) {
    const std::vector<connect_method> built{direct(1, 1, 1000), direct(1, 2, 999),
                                            direct(1, 3, 998), direct(2, 1, 999),
                                            direct(2, 2, 998)};
    EXPECT_EQ(summaries(mirn::order_methods(built, "")),
              (std::vector<std::string>{"direct a=0.0.0.1:1 @1000", "direct a=0.0.0.1:2 @999",
                                        "direct a=0.0.0.2:1 @999", "direct a=0.0.0.1:3 @998",
                                        "direct a=0.0.0.2:2 @998"}));
}

TEST(method_order, puts_the_last_success_first_and_drops_its_twin) {
    const std::vector<connect_method> built{direct(1, 1, 1000), direct(1, 2, 999),
                                            direct(1, 2, 998)};
    mux_test::log_capture log;
    EXPECT_EQ(summaries(mirn::order_methods(built, direct(1, 2, 0).pack())),
              (std::vector<std::string>{"direct a=0.0.0.1:2 @9999", "direct a=0.0.0.1:1 @1000"}));
    EXPECT_TRUE(log.has({"AutoTransport: Moving last successful connection attempt to the top"}));
}

TEST(method_order, keeps_a_last_success_the_options_would_not_build) {
    const std::vector<connect_method> built{direct(1, 1, 1000)};
    const connect_method tunnel{"httpt-direct", {"orig"}, {{1, 80}}, {}, {7615}};
    // A last success absent from the built list is still put at the top at 9999.
    EXPECT_EQ(summaries(mirn::order_methods(built, tunnel.pack())),
              (std::vector<std::string>{"httpt-direct h=orig a=0.0.0.1:80 p=7615 @9999",
                                        "direct a=0.0.0.1:1 @1000"}));
}

TEST(method_order, ignores_a_last_success_that_does_not_unpack) {
    const std::vector<connect_method> built{direct(1, 1, 1000)};
    mux_test::log_capture log;
    // An unpackable last success leaves the built list as it is. The log must hold both the ignore
    // message and the packet error's text.
    EXPECT_EQ(summaries(mirn::order_methods(built, "garbage")),
              (std::vector<std::string>{"direct a=0.0.0.1:1 @1000"}));
    EXPECT_TRUE(
        log.has({"ignoring the last successful connection attempt", "error parsing packet"}));
}

}  // namespace
