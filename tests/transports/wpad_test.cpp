// Web proxy auto-discovery by name: the machine's domain from its sources,
// the candidate script addresses, and discovery against a real web server
// on port 80 that answers to "wpad.*.localhost" (which libcurl resolves to
// the loopback address itself).
#include "transports/wpad.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/core/fixed_port_lock.h"
#include "tests/rpt/mux_test_support.h"
#include "tests/transports/scripted_web_server.h"
#include "transports/proxy_discovery.h"

namespace {

using tunnel_test::scripted_web_server;
using tunnel_test::web_request;

mirn::environment_lookup lookup_in(std::map<std::string, std::string> table) {
    return [table = std::move(table)](const std::string& name) -> std::optional<std::string> {
        const auto found = table.find(name);
        if (found == table.end()) return std::nullopt;
        return found->second;
    };
}

TEST(WpadDomain, ComesFromTheResolverSettingsThenTheHostName) {
    struct row {
        const char* what;
        std::map<std::string, std::string> environment;
        const char* resolv_conf;
        const char* host_name;
        const char* domain;
    };
    const std::vector<row> rows = {
        {"LOCALDOMAIN first, its first name", {{"LOCALDOMAIN", " Corp.Example.COM. other.org"}},
         "search lab.example.org\n", "pc.home.example.net", "corp.example.com"},
        {"the resolver file's search line", {}, "nameserver 10.0.0.1\nsearch lab.example.org b.org\n",
         "pc", "lab.example.org"},
        {"its last search or domain line decides", {},
         "domain first.example.org\nsearch second.example.org\n", "pc", "second.example.org"},
        {"then what follows the host name's first dot", {}, "nameserver 10.0.0.1\n",
         "pc.home.example.net", "home.example.net"},
        {"a LOCALDOMAIN that is no name is passed over", {{"LOCALDOMAIN", "bad/name"}},
         "domain ok.example.org\n", "pc", "ok.example.org"},
        {"no source names one", {{"LOCALDOMAIN", ""}}, "", "pc", ""},
        {"empty labels are no name", {}, "search a..b\n", "pc", ""},
    };
    for (const row& r : rows) {
        EXPECT_EQ(mirn::wpad_domain(lookup_in(r.environment), r.resolv_conf, r.host_name), r.domain)
            << r.what;
    }
}

TEST(WpadCandidates, TheDomainAndItsParentsButNeverATopLevelDomainAlone) {
    struct row {
        const char* domain;
        std::vector<std::string> urls;
    };
    const std::vector<row> rows = {
        {"a.b.example.com",
         {"http://wpad.a.b.example.com/wpad.dat", "http://wpad.b.example.com/wpad.dat",
          "http://wpad.example.com/wpad.dat"}},
        {"example.com", {"http://wpad.example.com/wpad.dat"}},
        {"lan", {"http://wpad.lan/wpad.dat"}},
        {"", {}},
    };
    for (const row& r : rows) EXPECT_EQ(mirn::wpad_candidate_urls(r.domain), r.urls) << r.domain;
    EXPECT_EQ(mirn::wpad_candidate_urls("a.b.c.d.e.f.g.h.i.j.k.example.com").size(),
              mirn::wpad_most_candidates);
}

// The configuration's wish for the length of a test.
class wpad_wish {
public:
    explicit wpad_wish(bool wanted) { mirn::set_wpad_wanted(wanted); }
    ~wpad_wish() { mirn::set_wpad_wanted(false); }
    wpad_wish(const wpad_wish&) = delete;
    wpad_wish& operator=(const wpad_wish&) = delete;
};

// Serves `script` as "/wpad.dat" to requests for `host` on port 80, and
// "404" to every other.
scripted_web_server wpad_server(const std::string& host, const std::string& script) {
    return scripted_web_server(
        [host, script](const web_request& request, int fd) {
            if (request.host != host || request.uri != "/wpad.dat") {
                return tunnel_test::write_all(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            }
            return tunnel_test::write_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                                  std::to_string(script.size()) + "\r\n\r\n" + script);
        },
        80);
}

std::vector<std::string> hosts_asked(const scripted_web_server& server) {
    std::vector<std::string> hosts;
    for (const web_request& request : server.seen()) hosts.push_back(request.host);
    return hosts;
}

TEST(WpadDiscovery, TheFirstHostThatServesAScriptNamesTheProxyOnlyWhenWanted) {
    const qor_test::fixed_port_lock port_80(80);
    const scripted_web_server server =
        wpad_server("wpad.site.localhost", "function FindProxyForURL(url, host) { return 'PROXY p:9'; }");
    mux_test::log_capture log;
    {
        const wpad_wish off(false);
        EXPECT_EQ(mirn::discover_proxy_list("relay", lookup_in({{"LOCALDOMAIN", "off.localhost"}})), "");
        EXPECT_TRUE(hosts_asked(server).empty());
    }
    const wpad_wish on(true);
    // "wpad.a.site.localhost" has no script; its parent's is used.
    EXPECT_EQ(mirn::discover_proxy_list("relay", lookup_in({{"LOCALDOMAIN", "a.site.localhost"}})),
              "http=p:9;https=p:9");
    EXPECT_EQ(hosts_asked(server),
              (std::vector<std::string>{"wpad.a.site.localhost", "wpad.site.localhost"}));
    EXPECT_TRUE(log.has({"PAC: [http://wpad.site.localhost/wpad.dat]"}));
    // The finding is kept: a second discovery asks the serving host only
    // (and its script comes from the short-lived cache).
    EXPECT_EQ(mirn::discover_proxy_list("other", lookup_in({{"LOCALDOMAIN", "a.site.localhost"}})),
              "http=p:9;https=p:9");
    EXPECT_EQ(hosts_asked(server).size(), 2u);
    // A domain where no host serves one gives no proxy and says so (its
    // only candidate is "wpad.other.localhost": "localhost" alone is a
    // top-level name).
    EXPECT_EQ(mirn::discover_proxy_list("relay", lookup_in({{"LOCALDOMAIN", "other.localhost"}})), "");
    EXPECT_EQ(hosts_asked(server).back(), "wpad.other.localhost");
    EXPECT_TRUE(log.has({"WPAD: no script found for the domain [other.localhost]"}));
}

}  // namespace
