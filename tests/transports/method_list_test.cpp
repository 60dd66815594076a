// The method list: which methods an option map gives, in which building order
// and with which priorities; malformed `connect` texts; the extra
// destinations of `additional`.
#include "transports/method_list.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/random.h"
#include "tests/transports/auto_transport_test_support.h"
#include "transports/connect_target.h"

namespace {

using auto_transport_test::summaries;
using auto_transport_test::table_resolver;

std::vector<connect_method> build(const transport_options& options) {
    return mirn::build_method_list(options, &table_resolver);
}

struct list_case {
    const char* name;
    transport_options options;
    std::vector<std::string> methods;
};

void PrintTo(const list_case& c, std::ostream* out) { *out << c.name; }

class method_list_table : public ::testing::TestWithParam<list_case> {};

TEST_P(method_list_table, builds_the_expected_methods) {
    EXPECT_EQ(summaries(build(GetParam().options)), GetParam().methods);
}

INSTANTIATE_TEST_SUITE_P(
    options, method_list_table,
    ::testing::Values(
        list_case{"plain_tcp", {{"connect", "server:7615"}}, {"direct a=10.0.0.1:7615 @1000"}},
        list_case{"port_443_gives_https_direct_and_no_direct",
                  {{"connect", "server:443"}, {"https", ""}, {"original", "server"}, {"hwnd", "7"}},
                  {"https-direct h=server a=10.0.0.1:443 @1000",
                   "wininet-https h=server|server|7 p=443|443 @999"}},
        list_case{"port_80_never_direct", {{"connect", "server:80"}}, {}},
        list_case{"port_80_with_http",
                  {{"connect", "server:80"}, {"http", ""}, {"original", "orig"}},
                  {"wininet-http h=server|orig| p=80|80 @1000",
                   "httpt-direct h=orig a=10.0.0.1:80 p=80 @999"}},
        list_case{"udp_port_elsewhere_gives_no_rudp",
                  {{"connect", "server:7615"}, {"rudp", ""}, {"udp_port", "7616"}},
                  {"direct a=10.0.0.1:7615 @1000"}},
        list_case{"udp_port_matching_gives_rudp_first",
                  {{"connect", "server:7615"}, {"rudp", ""}, {"udp_port", "7615"}},
                  {"rudp a=10.0.0.1:7615 @1000", "direct a=10.0.0.1:7615 @999"}},
        list_case{"rudp_needs_its_flag",
                  {{"connect", "server:7615"}, {"udp_port", "7615"}},
                  {"direct a=10.0.0.1:7615 @1000"}},
        list_case{
            "nodirect_keeps_https_direct",
            {{"connect", "server:7615,443"},
             {"nodirect", "0"},
             {"rudp", ""},
             {"udp_port", "7615"},
             {"https", ""},
             {"original", "orig"}},
            {"wininet-https h=server|orig| p=443|7615 @1000", "https-direct h=server a=10.0.0.1:443 @999",
             "wininet-https h=server|orig| p=443|443 @998"}},
        list_case{"tunnel_port_brings_https_direct_on_443",
                  {{"connect", "server:8080"},
                   {"https", ""},
                   {"httpt_port", "8080"},
                   {"original", "orig"}},
                  {"direct a=10.0.0.1:8080 @1000", "wininet-https h=server|orig| p=443|8080 @999",
                   "https-direct h=server a=10.0.0.1:443 @998",
                   "httpt-direct h=orig a=10.0.0.1:8080 p=8080 @997"}},
        list_case{"non_numeric_ports_read_as_none",
                  {{"connect", "server:7615"},
                   {"rudp", ""},
                   {"udp_port", "x7615"},
                   {"httpt_port", "99999"}},
                  {"direct a=10.0.0.1:7615 @1000"}},
        list_case{"unresolved_destination_keeps_proxy_and_system_methods",
                  {{"connect", "nowhere:7615"},
                   {"https", ""},
                   {"http", ""},
                   {"http_proxy", "proxy:3128"},
                   {"original", "orig"}},
                  {"wininet-https h=nowhere|orig| p=443|7615 @1000",
                   "wininet-http h=nowhere|orig| p=80|7615 @999",
                   "httpt-https h=nowhere:443|orig a=10.9.9.9:3128 p=7615 @998",
                   "httpt-proxy h=nowhere:80|orig a=10.9.9.9:3128 p=7615 @997"}},
        list_case{
            "https_proxy_on_port_443",
            {{"connect", "server:443"},
             {"https", ""},
             {"http_proxy", "https=sslproxy:8443"},
             {"original", "orig"}},
            {"https-direct h=server a=10.0.0.1:443 @1000", "wininet-https h=server|orig| p=443|443 @999",
             "https h=server:443 a=10.9.9.8:8443 @998"}},
        list_case{"proxies_need_the_scheme_flags",
                  {{"connect", "server:7615"}, {"http_proxy", "proxy:3128"}},
                  {"direct a=10.0.0.1:7615 @1000"}},
        list_case{
            "every_kind",
            {{"connect", "server:7615,443"},
             {"original", "orig"},
             {"hwnd", "42"},
             {"https", ""},
             {"http", ""},
             {"rudp", ""},
             {"udp_port", "7615"},
             {"httpt_port", "8081"},
             {"http_proxy", "http=proxy:3128;https=sslproxy:8443"}},
            {"rudp a=10.0.0.1:7615 @1000", "direct a=10.0.0.1:7615 @999",
             "wininet-https h=server|orig|42 p=443|7615 @998",
             "wininet-http h=server|orig|42 p=80|7615 @997",
             "httpt-https h=server:443|orig a=10.9.9.8:8443 p=7615 @996",
             "httpt-proxy h=server:80|orig a=10.9.9.9:3128 p=7615 @995",
             "httpt-direct h=orig a=10.0.0.1:80 p=7615 @994",
             "httpt-proxy h=server:8081|orig a=10.9.9.9:3128 p=7615 @993",
             "httpt-direct h=orig a=10.0.0.1:8081 p=7615 @992", "https-direct h=server a=10.0.0.1:443 @991",
             "wininet-https h=server|orig|42 p=443|443 @990",
             "wininet-http h=server|orig|42 p=80|443 @989",
             "https h=server:443 a=10.9.9.8:8443 @988",
             "httpt-proxy h=server:80|orig a=10.9.9.9:3128 p=443 @987",
             "httpt-direct h=orig a=10.0.0.1:80 p=443 @986",
             "httpt-proxy h=server:8081|orig a=10.9.9.9:3128 p=443 @985",
             "httpt-direct h=orig a=10.0.0.1:8081 p=443 @984"}},
        list_case{"load_balancer_name_replaces_a_quad",
                  {{"connect", "10.1.2.3:7615"}, {"original", "geo*.example.net"}, {"https", ""}},
                  {"wininet-https h=qorglint-10-1-2-3.randip.example.net|geo*.example.net| "
                   "p=443|7615 @1000"}},
        list_case{"host_name_original_keeps_the_quad",
                  {{"connect", "10.1.2.3:7615"}, {"original", "server.example"}},
                  {"direct a=10.1.2.3:7615 @1000"}},
        list_case{"second_destination_starts_one_lower",
                  {{"connect", "server:7615, 7616"}, {"additional", "alt"}},
                  {"direct a=10.0.0.1:7615 @1000", "direct a=10.0.0.1:7616 @999",
                   "direct a=10.0.0.2:7615 @999", "direct a=10.0.0.2:7616 @998"}}),
    [](const auto& info) { return std::string(info.param.name); });

class malformed_connect : public ::testing::TestWithParam<const char*> {};

TEST_P(malformed_connect, throws_get_procid_e) {
    try {
        build({{"connect", GetParam()}, {"https", ""}});
        FAIL() << "built a list from [" << GetParam() << "]";
    } catch (const get_procid_e& e) {
        EXPECT_EQ(e.code(), 20006);
        EXPECT_NE(e.description().find("Error parsing <address:ports...> parameter"),
                  std::string::npos)
            << e.description();
    }
}

INSTANTIATE_TEST_SUITE_P(texts, malformed_connect,
                         ::testing::Values("", "server", "server:", "server: , ,", ":7615",
                                           "server:abc", "server:7615,x", "server:0",
                                           "server:65536", "server:-1", "server:7615:443",
                                           "server:7615 abc"));

TEST(method_list, a_missing_connect_option_throws_get_procid_e) {
    EXPECT_THROW(build({{"https", ""}}), get_procid_e);
}

TEST(method_list, connect_ports_split_at_blanks_and_commas) {
    const std::optional<mirn::connect_target> target =
        mirn::parse_connect_target("server: 7615,,443 \t80");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->host, "server");
    EXPECT_EQ(target->ports, (std::vector<std::uint16_t>{7615, 443, 80}));
}

// The hosts the methods of a list were built for (each direct method's address).
std::set<std::string> destinations_used(const std::vector<connect_method>& methods) {
    std::set<std::string> used;
    for (const connect_method& m : methods) used.insert(m.addresses.at(0).text());
    return used;
}

TEST(method_list, four_additional_names_add_two_of_them_at_random) {
    mirn::seed_random(7);
    const transport_options options{{"connect", "10.0.0.1:7615"},
                                    {"additional", "10.0.0.2;10.0.0.3,\r\n10.0.0.4 10.0.0.5"}};
    std::map<std::string, int> picked;
    for (int run = 0; run < 200; ++run) {
        const std::vector<connect_method> methods = build(options);
        ASSERT_EQ(methods.size(), 3u);
        EXPECT_EQ(methods[0].addresses.at(0).text(), "10.0.0.1:7615");
        EXPECT_EQ(destinations_used(methods).size(), 3u) << "a name was picked twice";
        ++picked[methods[1].addresses.at(0).text()];
        ++picked[methods[2].addresses.at(0).text()];
    }
    ASSERT_EQ(picked.size(), 4u) << "some name was never picked";
    for (const auto& [name, count] : picked) {
        // 100 expected each; far from it only when the pick is not uniform.
        EXPECT_GT(count, 50) << name;
        EXPECT_LT(count, 150) << name;
    }
}

TEST(method_list, a_star_in_the_host_becomes_random_letters) {
    const std::vector<connect_method> methods =
        build({{"connect", "*.example.net:7615"}, {"https", ""}});
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_TRUE(std::regex_match(methods[0].hosts.at(0), std::regex("[a-z]{7}\\.example\\.net")))
        << methods[0].hosts.at(0);
}

}  // namespace
