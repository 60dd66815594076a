// The destination naming rule and its use of the server's "Server" header.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "rpt/http_response_head.h"
#include "transports/auto_transport.h"

namespace {

// The arguments passed to set_destination are `name` and `current`, its return value is `changed`,
// and the resulting destination must fully match the `destination` pattern.
struct naming_case {
    const char* name;
    const char* current;
    bool changed;
    const char* destination;  // a regular expression
};

void PrintTo(const naming_case& c, std::ostream* out) { *out << c.name << " / " << c.current; }

class destination_naming : public ::testing::TestWithParam<naming_case> {};

TEST_P(destination_naming, names_the_destination) {
    // Starting from "untouched" shows that a call returning false did not write the destination.
    std::string destination = "untouched";
    EXPECT_EQ(AutoTransport::set_destination(destination, GetParam().name, GetParam().current),
              GetParam().changed);
    EXPECT_TRUE(std::regex_match(destination, std::regex(GetParam().destination))) << destination;
}

INSTANTIATE_TEST_SUITE_P(
    cases, destination_naming,
    ::testing::Values(naming_case{"geo*.example.net", "192.168.0.1", true,
                                  "qorglint-192-168-0-1\\.randip\\.example\\.net"},
                      naming_case{"geo*.example.net", "10.1.2.3", true,
                                  "qorglint-10-1-2-3\\.randip\\.example\\.net"},
                      naming_case{"server.example.net", "10.1.2.3", true, "10\\.1\\.2\\.3"},
                      naming_case{"", "10.1.2.3", true, "10\\.1\\.2\\.3"},
                      naming_case{"server.example.net", "*.example.net", true,
                                  "[a-z]{7}\\.example\\.net"},
                      naming_case{"10.1.2.3", "*.example.net", true, "[a-z]{7}\\.example\\.net"},
                      naming_case{"x", "a*b*", true, "a[a-z]{7}b[a-z]{7}"},
                      naming_case{"10.1.2.3", "10.1.2.4", false, "untouched"},
                      naming_case{"server.example.net", "other.example.net", false, "untouched"},
                      naming_case{"geo*.example.net", "10.1.2.3.4", false, "untouched"},
                      naming_case{"geo*.example.net", "300.1.2.3", false, "untouched"}));

struct header_case {
    const char* head;
    bool changed;
    const char* destination;
};

void PrintTo(const header_case& c, std::ostream* out) {
    *out << ::testing::PrintToString(std::string(c.head));
}

class server_header : public ::testing::TestWithParam<header_case> {};

TEST_P(server_header, names_the_destination_from_its_second_word) {
    const mirn::http_resp response(GetParam().head);
    std::string destination = "untouched";
    EXPECT_EQ(AutoTransport::destination_from_server_header(destination, "10.1.2.3", response),
              GetParam().changed);
    EXPECT_EQ(destination, GetParam().destination);
}

INSTANTIATE_TEST_SUITE_P(
    heads, server_header,
    ::testing::Values(header_case{"HTTP/1.0 200 OK\r\nServer: QOR geo*.example.net\r\n\r\n", true,
                                  "qorglint-10-1-2-3.randip.example.net"},
                      header_case{"HTTP/1.0 200 OK\r\nServer: QOR  relay.example.net extra\r\n\r\n",
                                  true, "10.1.2.3"},
                      header_case{"HTTP/1.0 200 OK\r\nServer: QOR\r\n\r\n", false, "untouched"},
                      header_case{"HTTP/1.0 200 OK\r\nServer: \r\n\r\n", false, "untouched"},
                      header_case{"HTTP/1.0 200 OK\r\n\r\n", false, "untouched"}));

}  // namespace
