// PAC scripts: what FindProxyForURL answers read as proxies (DIRECT, one,
// several, garbage), scripts using the standard helpers against a table
// resolver, hostile scripts stopped with a reason, and scripts fetched from
// a web server (over-size, dead server) or named as "pac+URL".
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "core/exception.h"
#include "core/semaphore.h"
#include "tests/rpt/mux_test_support.h"
#include "tests/transports/scripted_web_server.h"
#include "transports/pac_answer.h"
#include "transports/pac_engine.h"
#include "transports/pac_proxy.h"
#include "transports/proxy_discovery.h"
#include "transports/wininet_simple.h"

namespace {

using tunnel_test::scripted_web_server;
using tunnel_test::web_request;

struct answer_case {
    const char* name;
    const char* answer;
    std::optional<std::string> proxy;
};

void PrintTo(const answer_case& c, std::ostream* out) { *out << c.name; }

class pac_answers : public ::testing::TestWithParam<answer_case> {};

TEST_P(pac_answers, read_as_a_proxy) {
    EXPECT_EQ(mirn::pac_answer_proxy(GetParam().answer), GetParam().proxy);
}

INSTANTIATE_TEST_SUITE_P(
    cases, pac_answers,
    ::testing::Values(answer_case{"direct", "DIRECT", ""},
                      answer_case{"direct_lower_case_and_blanks", "  direct ", ""},
                      answer_case{"one_proxy", "PROXY proxy:3128", "proxy:3128"},
                      answer_case{"several_first_wins", "PROXY a:1; PROXY b:2; DIRECT", "a:1"},
                      answer_case{"direct_before_proxy", "DIRECT; PROXY a:1", ""},
                      answer_case{"socks_skipped", "SOCKS5 s:1080; PROXY p:8080", "p:8080"},
                      answer_case{"https_proxy_skipped", "HTTPS s:443; HTTP h:80", "h:80"},
                      answer_case{"only_socks", "SOCKS s:1080", std::nullopt},
                      answer_case{"empty", "", std::nullopt},
                      answer_case{"proxy_without_host", "PROXY", std::nullopt},
                      answer_case{"garbage", "hello world", std::nullopt},
                      answer_case{"too_many_words", "PROXY a:1 b:2", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

mirn::pac_system table_system() {
    return {[](const std::string& host) -> std::uint32_t {
                static const std::map<std::string, std::uint32_t> table{
                    {"relay.example.org", 0x0A010203}, {"intranet", 0xC0A80105}};
                const auto found = table.find(host);
                return found == table.end() ? 0 : found->second;
            },
            [] { return std::uint32_t(0xC0A80164); }};
}

struct script_case {
    const char* name;
    const char* body;  // of FindProxyForURL(url, host)
    const char* destination;
    const char* list;
};

void PrintTo(const script_case& c, std::ostream* out) { *out << c.name; }

class pac_scripts : public ::testing::TestWithParam<script_case> {};

TEST_P(pac_scripts, give_the_list_string) {
    const std::string script =
        std::string("function FindProxyForURL(url, host) {") + GetParam().body + "}";
    EXPECT_EQ(mirn::pac_script_proxy_list(script, GetParam().destination, table_system(), {}),
              GetParam().list);
}

INSTANTIATE_TEST_SUITE_P(
    cases, pac_scripts,
    ::testing::Values(
        script_case{"direct", "return 'DIRECT';", "relay.example.org", ""},
        script_case{"one_proxy_for_both", "return 'PROXY p:3128';", "relay.example.org",
                    "http=p:3128;https=p:3128"},
        script_case{"by_scheme",
                    "return url.substring(0, 6) == 'https:' ? 'PROXY s:443' : 'PROXY h:80; DIRECT';",
                    "relay.example.org", "http=h:80;https=s:443"},
        script_case{"garbage", "return 'nonsense';", "relay.example.org", ""},
        script_case{"not_a_string", "return 42;", "relay.example.org", ""},
        script_case{"dns_domain_is",
                    "return dnsDomainIs(host, '.example.org') ? 'PROXY p:1' : 'DIRECT';",
                    "relay.example.org", "http=p:1;https=p:1"},
        script_case{"sh_exp_match",
                    "return shExpMatch(url, 'http://*.example.*/') ? 'PROXY p:2' : 'DIRECT';",
                    "relay.example.org", "http=p:2"},
        script_case{"is_in_net_resolves_names",
                    "return isInNet(host, '10.1.0.0', '255.255.0.0') ? 'PROXY p:3' : 'DIRECT';",
                    "relay.example.org", "http=p:3;https=p:3"},
        script_case{"is_in_net_other_network",
                    "return isInNet(host, '10.2.0.0', '255.255.0.0') ? 'PROXY p:3' : 'DIRECT';",
                    "relay.example.org", ""},
        script_case{"dns_resolve_and_is_resolvable",
                    "return isResolvable('nowhere') ? 'DIRECT' : 'PROXY ' + dnsResolve(host) + ':4';",
                    "intranet", "http=192.168.1.5:4;https=192.168.1.5:4"},
        script_case{"my_ip_address", "return 'PROXY ' + myIpAddress() + ':5';", "x",
                    "http=192.168.1.100:5;https=192.168.1.100:5"},
        script_case{"plain_host_and_levels",
                    "return isPlainHostName(host) || dnsDomainLevels(host) != 2 ? 'DIRECT' : 'PROXY p:6';",
                    "relay.example.org", "http=p:6;https=p:6"},
        script_case{"local_host_or_domain",
                    "return localHostOrDomainIs('relay', 'relay.example.org') ? 'PROXY p:7' : 'DIRECT';",
                    "x", "http=p:7;https=p:7"},
        script_case{"time_helpers_answer",
                    "return typeof weekdayRange('MON', 'SUN') == 'boolean' && "
                    "typeof timeRange(0, 23) == 'boolean' && typeof dateRange('JAN', 'DEC') == "
                    "'boolean' ? 'PROXY p:8' : 'DIRECT';",
                    "x", "http=p:8;https=p:8"}),
    [](const auto& info) { return std::string(info.param.name); });

struct hostile_case {
    const char* name;
    const char* script;
    const char* reason;
    // Short for the loops; ample for the rest, which must fail for their
    // own reason however slow the machine.
    std::chrono::milliseconds time{10000};
};

void PrintTo(const hostile_case& c, std::ostream* out) { *out << c.name; }

class hostile_scripts : public ::testing::TestWithParam<hostile_case> {};

TEST_P(hostile_scripts, are_stopped_with_the_reason) {
    const mirn::pac_result result =
        mirn::evaluate_pac(GetParam().script, "http://x/", "x", table_system(),
                           {GetParam().time, 4u << 20});
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(GetParam().reason), std::string::npos) << result.error;

    mux_test::log_capture log;
    EXPECT_EQ(mirn::pac_script_proxy_list(GetParam().script, "x", table_system(),
                                          {GetParam().time, 4u << 20}),
              "");
    EXPECT_TRUE(log.has({"AutoTransport: no proxy from PAC: "}));
}

INSTANTIATE_TEST_SUITE_P(
    cases, hostile_scripts,
    ::testing::Values(
        hostile_case{"endless_loop", "function FindProxyForURL(u, h) { for (;;) {} }",
                     "longer than its time limit", std::chrono::milliseconds(300)},
        hostile_case{"loop_at_load", "while (true) {}", "longer than its time limit",
                     std::chrono::milliseconds(300)},
        hostile_case{"endless_allocation",
                     "function FindProxyForURL(u, h) { var s = 'x'; for (;;) s = s + s; }",
                     "more memory than its limit"},
        hostile_case{"syntax_error", "function FindProxyForURL(u, h) { return 'DIRECT'",
                     "the script failed: SyntaxError"},
        hostile_case{"no_function", "var x = 1;", "defines no FindProxyForURL"},
        hostile_case{"throws", "function FindProxyForURL(u, h) { throw new Error('no'); }",
                     "the script failed: Error: no"}),
    [](const auto& info) { return std::string(info.param.name); });

scripted_web_server serving(const std::string& body) {
    return scripted_web_server([body](const web_request&, int fd) {
        return tunnel_test::write_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                              std::to_string(body.size()) + "\r\n\r\n" + body);
    });
}

TEST(PacFetch, AScriptFromTheServerIsFetchedOnceAndEvaluated) {
    const scripted_web_server server =
        serving("function FindProxyForURL(url, host) { return 'PROXY p:9'; }");
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/once.pac";
    EXPECT_EQ(mirn::pac_proxy_list(url, "relay", table_system()), "http=p:9;https=p:9");
    EXPECT_EQ(mirn::pac_proxy_list(url, "other", table_system()), "http=p:9;https=p:9");
    EXPECT_EQ(server.requests("GET"), 1);  // kept for a while
    // "pac+URL" in the proxy variable is the only setting needed.
    const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
        if (name == "http_proxy") return "pac+" + url;
        return std::nullopt;
    };
    EXPECT_EQ(mirn::discover_proxy_list("relay", lookup), "http=p:9;https=p:9");
}

TEST(PacFetch, AnOverSizeScriptOrADeadServerGivesNoProxyAndSaysWhy) {
    const scripted_web_server big(serving(std::string(5000, ' ') + "function FindProxyForURL(){}"));
    mirn::pac_settings settings;
    settings.download.max_bytes = 4096;
    mux_test::log_capture log;
    EXPECT_EQ(mirn::pac_proxy_list("http://127.0.0.1:" + std::to_string(big.port()) + "/big.pac",
                                   "relay", table_system(), settings),
              "");
    EXPECT_TRUE(log.has({"no proxy from PAC: cannot fetch", "larger than 4096 bytes"}));

    scripted_web_server dead([](const web_request&, int) { return false; });
    const std::uint16_t port = dead.port();
    dead.stop_listening();
    EXPECT_EQ(mirn::pac_proxy_list("http://127.0.0.1:" + std::to_string(port) + "/dead.pac", "relay",
                                   table_system(), settings),
              "");
    EXPECT_TRUE(log.has({"no proxy from PAC: cannot fetch [http://127.0.0.1:" + std::to_string(port)}));
}

TEST(PacFetch, AServerThatNeverAnswersGivesNoProxyWithinTheFetchLimit) {
    mirn::semaphore answered(1, 0);
    scripted_web_server silent([&](const web_request&, int) {
        answered.wait();  // until the fetch has given up
        return false;
    });
    mirn::pac_settings settings;
    settings.download.time = std::chrono::milliseconds(500);
    mux_test::log_capture log;
    EXPECT_EQ(mirn::pac_proxy_list("http://127.0.0.1:" + std::to_string(silent.port()) + "/slow.pac",
                                   "relay", table_system(), settings),
              "");
    answered.post();
    EXPECT_TRUE(log.has({"no proxy from PAC: cannot fetch", "timed out"}));
}

TEST(SmallDownloader, HandsOutTheBodyInChunksAndRefusesErrors) {
    const std::string body(150000, 'z');
    const scripted_web_server server = serving(body);
    mirn::wininet_simple download;
    EXPECT_EQ(download.get("127.0.0.1", server.port(), false, "/logo.bmp"), 150000);
    EXPECT_EQ(download.receive().size(), mirn::wininet_simple::chunk_size);
    EXPECT_EQ(download.receive().size(), mirn::wininet_simple::chunk_size);
    EXPECT_EQ(download.receive().size(), 150000 - 2 * mirn::wininet_simple::chunk_size);
    EXPECT_EQ(download.receive(), "");

    scripted_web_server missing([](const web_request&, int fd) {
        return tunnel_test::write_all(fd, "HTTP/1.1 404 No\r\nContent-Length: 0\r\n\r\n");
    });
    try {
        download.get("127.0.0.1", missing.port(), false, "/none");
        ADD_FAILURE() << "no throw";
    } catch (const mirn::exception& e) {
        EXPECT_NE(e.full_text().find("was answered with status 404"), std::string::npos) << e.full_text();
    }
    EXPECT_THROW(download.receive(), mirn::exception);
}

}  // namespace
