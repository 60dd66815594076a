// Web proxy endpoints from the `http_proxy` option: item forms, ports,
// one proxy standing in for the other, unresolvable and malformed texts.
#include "transports/proxy_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/rpt/mux_test_support.h"
#include "tests/transports/auto_transport_test_support.h"
#include "transports/auto_transport.h"

namespace {

using auto_transport_test::table_resolver;

struct proxy_case {
    const char* name;
    const char* setting;
    const char* http;  // endpoint text, "" for none
    const char* https;
};

// An unknown endpoint becomes "", so a row can state "no proxy" with an empty string.
std::string text_of(const ip_endpoint& endpoint) { return endpoint.known() ? endpoint.text() : ""; }

void PrintTo(const proxy_case& c, std::ostream* out) { *out << c.name; }

class proxy_setting : public ::testing::TestWithParam<proxy_case> {};

TEST_P(proxy_setting, gives_the_endpoints) {
    const mirn::proxy_endpoints proxies =
        mirn::http_proxy_detect("server", GetParam().setting, &table_resolver);
    EXPECT_EQ(text_of(proxies.http), GetParam().http);
    EXPECT_EQ(text_of(proxies.https), GetParam().https);
}

// Worked cases: "proxy" without a port gets 8080, and "proxy:3128,3129" takes the first port. When
// only one scheme is named, that proxy serves both. In "proxy:1;http=sslproxy:2" the later item
// decides both endpoints. Unlike the environment variables, a URL with a scheme is not read as a
// proxy here.
INSTANTIATE_TEST_SUITE_P(
    settings, proxy_setting,
    ::testing::Values(
        proxy_case{"one_proxy_serves_both", "proxy:3128", "10.9.9.9:3128", "10.9.9.9:3128"},
        proxy_case{"a_pair_per_scheme", "http=proxy:3128;https=sslproxy:8443", "10.9.9.9:3128",
                   "10.9.9.8:8443"},
        proxy_case{"no_port_means_8080", "proxy", "10.9.9.9:8080", "10.9.9.9:8080"},
        proxy_case{"first_port_of_a_list", "proxy:3128,3129", "10.9.9.9:3128", "10.9.9.9:3128"},
        proxy_case{"https_only_serves_http_too", "https=sslproxy:8443", "10.9.9.8:8443",
                   "10.9.9.8:8443"},
        proxy_case{"later_item_wins", "proxy:1;http=sslproxy:2", "10.9.9.8:2", "10.9.9.8:2"},
        proxy_case{"dotted_quad", "10.7.7.7:3128", "10.7.7.7:3128", "10.7.7.7:3128"},
        proxy_case{"unresolvable_name", "nowhere:3128", "", ""},
        proxy_case{"port_that_does_not_parse", "proxy:abc", "", ""},
        proxy_case{"other_schemes_ignored", "ftp=proxy:21;socks=proxy:1080", "", ""},
        proxy_case{"only_separators", ";;;", "", ""},
        proxy_case{"empty_pieces", "=;http=;https=;==", "", ""},
        proxy_case{"url_form_is_no_proxy_text", "http://proxy:3128/", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(proxy_settings, an_empty_setting_asks_discovery_for_the_destination) {
    std::string asked;
    // An empty setting hands the destination to the discovery callback. Its list text is then read
    // like a setting, so "http=proxy:3128" serves both schemes.
    const mirn::proxy_endpoints proxies = mirn::http_proxy_detect(
        "server", "", &table_resolver, [&](const std::string& destination) {
            asked = destination;
            return std::string("http=proxy:3128");
        });
    EXPECT_EQ(asked, "server");
    EXPECT_EQ(text_of(proxies.http), "10.9.9.9:3128");
    EXPECT_EQ(text_of(proxies.https), "10.9.9.9:3128");
}

TEST(proxy_settings, nothing_set_and_nothing_discovered_means_no_proxy_and_says_so) {
    mux_test::log_capture log;
    // Discovery returning "" leaves both endpoints unknown, and the log line names the
    // destination.
    const mirn::proxy_endpoints proxies = mirn::http_proxy_detect(
        "server", "", &table_resolver, [](const std::string&) { return std::string(); });
    EXPECT_FALSE(proxies.http.known());
    EXPECT_FALSE(proxies.https.known());
    EXPECT_TRUE(log.has({"AutoTransport: ", "no web proxy for [server]"}));
}

TEST(proxy_settings, logs_the_setting_the_proxies_and_what_does_not_resolve) {
    mux_test::log_capture log;
    // The unresolvable http item is logged and dropped, and the https proxy then stands in for
    // both.
    mirn::http_proxy_detect("server", "http=nowhere:1;https=sslproxy:8443", &table_resolver);
    EXPECT_TRUE(log.has({"Resolving HTTP proxy setting: [http=nowhere:1;https=sslproxy:8443]"}));
    EXPECT_TRUE(log.has({"cannot resolve proxy [nowhere:1]"}));
    EXPECT_TRUE(log.has({"HTTP proxy: 10.9.9.8:8443"}));
    EXPECT_TRUE(log.has({"HTTPS proxy: 10.9.9.8:8443"}));
}

TEST(proxy_settings, resolve_proxy_reads_one_text) {
    // Empty text gives a default-constructed, unknown endpoint. Names go through the table, and a
    // missing port becomes 8080.
    EXPECT_EQ(mirn::resolve_proxy("", &table_resolver), ip_endpoint{});
    EXPECT_EQ(mirn::resolve_proxy("proxy:3128", &table_resolver), (ip_endpoint{0x0A090909, 3128}));
    EXPECT_EQ(mirn::resolve_proxy("proxy", &table_resolver), (ip_endpoint{0x0A090909, 8080}));
}

TEST(proxy_settings, auto_transport_resolves_proxies_through_the_system) {
    EXPECT_EQ(AutoTransport::resolve_proxy("127.0.0.1:3128"), (ip_endpoint{0x7F000001, 3128}));
    EXPECT_EQ(AutoTransport::resolve_proxy("localhost"), (ip_endpoint{0x7F000001, 8080}));
}

}  // namespace
