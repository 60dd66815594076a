// Proxy discovery: the environment's variables in their forms (schemes,
// user information, trailing paths, both letter cases, no_proxy), and
// libproxy asked for real on its own thread.
#include "transports/proxy_discovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/semaphore.h"
#include "tests/rpt/mux_test_support.h"

namespace {

using variables = std::map<std::string, std::string>;

// Builds a lookup over a fixed table. The lambda captures its own copy, so the temporary tables
// passed in the tests below still answer after the call returns. Names match exactly and
// case-sensitively, so "http_proxy" and "HTTP_PROXY" are separate entries. A name that is absent
// gives nullopt, which is not the same as a present empty value.
mirn::environment_lookup lookup_in(const variables& table) {
    return [table](const std::string& name) -> std::optional<std::string> {
        const auto found = table.find(name);
        if (found == table.end()) return std::nullopt;
        return found->second;
    };
}

// One row of the table-driven test. The name serves as the test's name and as what failure
// messages print. The environment is looked up only through lookup_in, never through the real
// process environment.
struct environment_case {
    const char* name;
    variables environment;
    const char* destination;
    // An empty string is different from none: the environment decided, and what it decided is to
    // go direct, as in the socks and no_proxy rows.
    std::optional<std::string> list;  // none: the environment says nothing
};

// gtest finds this through argument-dependent lookup, so a failing row prints its name instead of
// the struct's bytes.
void PrintTo(const environment_case& c, std::ostream* out) { *out << c.name; }

class environment_forms : public ::testing::TestWithParam<environment_case> {};

TEST_P(environment_forms, give_the_list_string) {
    // The whole list string is compared, so the order of the entries matters: "http=" comes before
    // "https=", joined by ';'.
    EXPECT_EQ(mirn::environment_proxy_list(GetParam().destination, lookup_in(GetParam().environment)),
              GetParam().list);
}

INSTANTIATE_TEST_SUITE_P(
    cases, environment_forms,
    ::testing::Values(
        environment_case{"nothing_set", {}, "relay", std::nullopt},
        environment_case{"empty_values_count_as_unset", {{"http_proxy", " "}}, "relay", std::nullopt},
        environment_case{"plain_host_and_port", {{"http_proxy", "proxy:3128"}}, "relay",
                         "http=proxy:3128"},
        environment_case{"scheme_and_trailing_slash_stripped",
                         {{"http_proxy", "http://proxy:3128/"}}, "relay", "http=proxy:3128"},
        environment_case{"user_information_stripped",
                         {{"http_proxy", "http://anna:se@cret@proxy:3128/"}}, "relay",
                         "http=proxy:3128"},
        environment_case{"upper_case_scheme", {{"http_proxy", "HTTP://proxy:3128"}}, "relay",
                         "http=proxy:3128"},
        environment_case{"https_scheme_of_the_proxy", {{"https_proxy", "https://sslproxy:8443"}},
                         "relay", "https=sslproxy:8443"},
        environment_case{"both_variables", {{"http_proxy", "a:1"}, {"https_proxy", "b:2"}}, "relay",
                         "http=a:1;https=b:2"},
        environment_case{"upper_case_names", {{"HTTP_PROXY", "a:1"}, {"HTTPS_PROXY", "b:2"}},
                         "relay", "http=a:1;https=b:2"},
        environment_case{"lower_case_name_first", {{"http_proxy", "low:1"}, {"HTTP_PROXY", "up:2"}},
                         "relay", "http=low:1"},
        environment_case{"host_without_port", {{"http_proxy", "http://proxy"}}, "relay",
                         "http=proxy"},
        environment_case{"socks_ignored", {{"http_proxy", "socks5://proxy:1080"}}, "relay", ""},
        environment_case{"socks_ignored_other_kept",
                         {{"http_proxy", "socks4://proxy:1080"}, {"https_proxy", "b:2"}}, "relay",
                         "https=b:2"},
        environment_case{"no_host", {{"http_proxy", "http://:3128/"}}, "relay", ""},
        environment_case{"no_proxy_star", {{"http_proxy", "a:1"}, {"no_proxy", "*"}}, "relay", ""},
        environment_case{"no_proxy_same_name",
                         {{"http_proxy", "a:1"}, {"no_proxy", "other, Relay.example.org"}},
                         "relay.example.org", ""},
        environment_case{"no_proxy_domain_covers_subdomain",
                         {{"http_proxy", "a:1"}, {"NO_PROXY", ".example.org"}}, "relay.example.org",
                         ""},
        environment_case{"no_proxy_suffix_needs_a_dot_boundary",
                         {{"http_proxy", "a:1"}, {"no_proxy", "example.org"}}, "badexample.org",
                         "http=a:1"},
        environment_case{"no_proxy_port_ignored", {{"http_proxy", "a:1"}, {"no_proxy", "relay:80"}},
                         "relay", ""},
        environment_case{"no_proxy_network",
                         {{"http_proxy", "a:1"}, {"no_proxy", "localhost,10.0.0.0/8"}}, "10.1.2.3",
                         ""},
        environment_case{"no_proxy_other_network",
                         {{"http_proxy", "a:1"}, {"no_proxy", "10.0.0.0/8"}}, "11.1.2.3",
                         "http=a:1"},
        environment_case{"no_proxy_bad_network_text",
                         {{"http_proxy", "a:1"}, {"no_proxy", "10.0.0.0/99,x/8"}}, "10.1.2.3",
                         "http=a:1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(environment_proxy, says_why_a_value_is_ignored) {
    // The capture is made before the calls, so the reasons they log land in it.
    mux_test::log_capture log;
    // A socks scheme gives no proxy, and the log names both the variable and its full value.
    EXPECT_EQ(mirn::proxy_from_variable("http_proxy", "socks5h://proxy:1080"), std::nullopt);
    EXPECT_TRUE(log.has({"AutoTransport: ", "http_proxy: ignoring the socks5h proxy [socks5h://proxy:1080]"}));
    // User information with nothing after the '@' leaves no host, so the value is refused.
    EXPECT_EQ(mirn::proxy_from_variable("https_proxy", "http://user@/"), std::nullopt);
    EXPECT_TRUE(log.has({"https_proxy: no proxy host in [http://user@/]"}));
}

// The environment names a proxy, so its answer stands even though no_proxy turns it into direct.
TEST(proxy_discovery, set_variables_decide_even_when_no_proxy_exempts) {
    // libproxy is not asked: a destination the environment exempts goes direct.
    EXPECT_EQ(mirn::discover_proxy_list("relay", lookup_in({{"http_proxy", "a:1"}, {"no_proxy", "relay"}})),
              "");
    // Only the variable that is set appears, with no "http=" entry.
    EXPECT_EQ(mirn::discover_proxy_list("relay", lookup_in({{"https_proxy", "b:2"}})), "https=b:2");
}

// libproxy reads the process's environment itself: what it answers for a
// proxy variable shows that it was really asked, and answered in time.
TEST(proxy_discovery, libproxy_answers_on_its_thread) {
    // The overwrite flag replaces any value the test process started with. libproxy reads the real
    // environment, so the variable has to be set before the call and removed right after it.
    ASSERT_EQ(::setenv("http_proxy", "http://libproxy-test:3128", 1), 0);
    const std::string with_proxy = mirn::libproxy_proxy_list("relay.example.org", std::chrono::seconds(60));
    ASSERT_EQ(::unsetenv("http_proxy"), 0);
    // rfind at position 0 tests for a prefix, which leaves room for more entries after the http
    // one.
    EXPECT_EQ(with_proxy.rfind("http=libproxy-test:3128", 0), 0u) << with_proxy;
    // With the variable gone, the same destination is expected to get an empty list. This shows
    // the first answer came from the variable.
    EXPECT_EQ(mirn::libproxy_proxy_list("relay.example.org", std::chrono::seconds(60)), "");
}

// The semaphores are shared pointers because the asker is still blocked after answer_within has
// returned. The lambda's copies keep them alive.
TEST(proxy_discovery, an_answer_that_does_not_come_in_time_is_not_waited_for) {
    // The asker blocks until the test lets it go, after the wait gave up.
    const auto release = std::make_shared<mirn::semaphore>(1, 0);
    const auto finished = std::make_shared<mirn::semaphore>(1, 0);
    EXPECT_EQ(mirn::answer_within(
                  [release, finished] {
                      // Blocks until the test has seen the wait give up, so "late" can never
                      // arrive within the millisecond.
                      release->wait();
                      finished->post();
                      return std::string("late");
                  },
                  std::chrono::milliseconds(1)),
              std::nullopt);
    // Released only after the nullopt result. Then waiting on finished lets the asker run to its
    // end before the test moves on.
    release->post();
    finished->wait();
    // An answer that comes within the wait is returned unchanged.
    EXPECT_EQ(mirn::answer_within([] { return std::string("http=a:1"); }, std::chrono::minutes(1)),
              "http=a:1");
}

}  // namespace
