// The system HTTP stack transport against a scripted web server: bytes both
// ways with POSTs ending at their budget, set-ups that fail (and close what
// they started), a POST whose answer is not 200 breaking the transport; the
// proxy credentials' refusal counting.
#include "transports/wininet.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/exception.h"
#include "tests/rpt/mux_test_support.h"
#include "tests/rpt/recording_transport.h"
#include "tests/rpt/socket_test_support.h"
#include "tests/transports/scripted_web_server.h"
#include "transports/curl_proxy_login.h"

namespace {

using transport_test::recording_sink;
using tunnel_test::scripted_web_server;
using tunnel_test::web_request;
using socket_test::eventually;

// ok_empty answers each POST with an empty 200, and ok_text is the two-byte "OK" that answers
// "/cgi-bin/ok.cgi".
const std::string ok_empty = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
const std::string ok_text = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK";

// Builds only a 200 head. get_head(5) + "hello" is then a complete answer, while
// get_head(1'000'000) + "x" leaves 999999 announced bytes unsent, so that answer stays open.
std::string get_head(std::size_t body_size) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_size) + "\r\n\r\n";
}

// Bundles a recording sink with a wininet transport that reports to it. The destructor closes the
// transport at the end of each test, also after a connect that threw.
struct transport_under_test {
    mirn::object<recording_sink> sink{new recording_sink};
    mirn::object<mirn::wininet> transport{new mirn::wininet(sink, "", {}, {})};

    void connect(std::uint16_t port, const std::string& host = "127.0.0.1") {
        // Only the host and the port vary between the tests; the other connect arguments stay
        // fixed.
        transport->connect(10, host, port, 7615, false, "127.0.0.1");
    }
    ~transport_under_test() { transport->close(); }
};

TEST(SystemHttpTransport, BytesCrossBothWaysAndPostsEndAtTheirBudget) {
    std::mutex lock;
    std::string uploaded;
    // The handler answers the ok check and every GET with the five-byte body "hello". Every other
    // request is a POST, whose declared body is read and appended to uploaded.
    scripted_web_server server([&](const web_request& request, int fd) {
        if (request.uri == "/cgi-bin/ok.cgi") return tunnel_test::write_all(fd, ok_text);
        if (request.method == "GET") return tunnel_test::write_all(fd, get_head(5) + "hello");
        std::string body;
        // If fewer than body_size bytes arrive, the handler returns false without writing an
        // answer.
        if (!tunnel_test::read_exactly(fd, request.body_size, body)) return false;
        {
            // The lock guards uploaded against the check at the end, which reads it while the
            // server may still be handling POSTs.
            std::lock_guard guard(lock);
            uploaded += body;
        }
        return tunnel_test::write_all(fd, ok_empty);
    });
    transport_under_test test;
    test.connect(server.port());
    // chunks()[0] is indexed only after this wait, so the vector is not empty there.
    EXPECT_TRUE(eventually([&] { return test.sink->chunks().size() >= 2; }));
    EXPECT_EQ(test.sink->chunks()[0], "hello");

    std::string sent;
    // Builds "0;1;2;..." until it holds at least 2,100,000 bytes. Any piece that is lost, repeated
    // or reordered then breaks the prefix comparison below.
    for (int i = 0; sent.size() < 2'100'000; ++i) sent += std::to_string(i) + ";";
    test.transport->send(sent);
    // Each POST carries 500000 to 999999 bytes: at least three for 2.1 MB.
    EXPECT_TRUE(eventually([&] { return server.requests("POST") >= 3; }));
    {
        std::lock_guard guard(lock);
        // uploaded must be a prefix of sent, so the POST bodies arrive unaltered and in order.
        // With at most 999999 bytes per POST, 1,000,000 bytes means at least two bodies were read.
        EXPECT_EQ(uploaded, sent.substr(0, uploaded.size()));
        EXPECT_GE(uploaded.size(), 1'000'000u);
    }
    for (const web_request& request : server.seen()) {
        if (request.method != "POST") continue;
        EXPECT_GE(request.body_size, 500000u);
        EXPECT_LE(request.body_size, 999999u);
        // rfind with start position 0 is a starts-with test on the URI.
        EXPECT_EQ(request.uri.rfind("/cgi-bin/qor.cgi?id=", 0), 0u) << request.uri;
    }
    // The POSTs wait for "/cgi-bin/ok.cgi" first.
    EXPECT_EQ(server.seen().front().method, "GET");
    // Every POST was answered 200, so the sink was never told the transport broke.
    EXPECT_EQ(test.sink->broken_calls(), 0);
}

TEST(SystemHttpTransport, AServerHeaderNamingTheRelayMovesTheLaterRequestsToTheOriginalAddress) {
    scripted_web_server server([&](const web_request& request, int fd) {
        if (request.uri == "/cgi-bin/ok.cgi") return tunnel_test::write_all(fd, ok_text);
        if (request.method == "GET") {
            return tunnel_test::write_all(
                fd, "HTTP/1.1 200 OK\r\nServer: relay relay.example.org\r\nContent-Length: 1\r\n\r\nx");
        }
        // POSTs get no answer here.
        return false;
    });
    // The capture is set up before the transport, so it holds the lines that the connect writes.
    mux_test::log_capture log;
    transport_under_test test;
    // The host is given by the name "localhost", while the log line that is expected names the
    // address 127.0.0.1.
    test.connect(server.port(), "localhost");
    EXPECT_TRUE(log.has({"WinINet connect thread: server address set to [127.0.0.1]"}));
}

// name becomes the instance suffix and the printed value; reason must appear in the exception's
// full text.
struct failing_case {
    const char* name;
    const char* get_answer;  // to the tunnel's GET
    const char* ok_answer;   // to "/cgi-bin/ok.cgi"
    const char* reason;
};

// gtest calls this to print a parameter, so failures show the case name and not the struct's
// bytes.
void PrintTo(const failing_case& c, std::ostream* out) { *out << c.name; }

class failing_set_up : public ::testing::TestWithParam<failing_case> {};

TEST_P(failing_set_up, throws_the_reason_and_closes_what_it_started) {
    scripted_web_server server([&](const web_request& request, int fd) {
        // Every request other than the ok check gets get_answer, including a POST if one were
        // sent.
        const bool ok = request.uri == "/cgi-bin/ok.cgi";
        return tunnel_test::write_all(fd, ok ? GetParam().ok_answer : GetParam().get_answer);
    });
    transport_under_test test;
    try {
        test.connect(server.port());
        // Reached only if connect returned instead of throwing.
        ADD_FAILURE() << "connected";
    } catch (const mirn::exception& e) {
        EXPECT_NE(e.full_text().find(GetParam().reason), std::string::npos) << e.full_text();
    }
    // Nothing of it goes on: every connection it opened (one request each
    // here) is closed, also a GET whose answer was still coming.
    server.stop_listening();
    EXPECT_TRUE(eventually([&] {
        return server.closed_by_client() >= static_cast<int>(server.seen().size());
    })) << server.closed_by_client() << " of " << server.seen().size();
    // A set-up that fails throws to the caller and does not report a broken transport to the sink.
    EXPECT_EQ(test.sink->broken_calls(), 0);
}

// get_not_found fails at the GET. In ok_refused the GET answer announces 100000000 bytes and sends
// none, so it is still open when the ok check gets its 500. proxy_password_without_proxy answers
// the GET with a Basic 407. The last lambda names each instance after its name field.
INSTANTIATE_TEST_SUITE_P(
    cases, failing_set_up,
    ::testing::Values(
        failing_case{"get_not_found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "",
                     "the GET was answered with status 404"},
        failing_case{"ok_refused", "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n",
                     "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n",
                     "/cgi-bin/ok.cgi was answered with status 500"},
        failing_case{"proxy_password_without_proxy",
                     "HTTP/1.1 407 Who\r\nProxy-Authenticate: Basic realm=\"r\"\r\n"
                     "Content-Length: 0\r\n\r\n",
                     "", "the web proxy asks for a password"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemHttpTransport, AConnectionRefusedNamesTheCause) {
    // The server is made only to obtain a port; once listening stops, a connect to that port
    // fails.
    scripted_web_server server([](const web_request&, int) { return false; });
    const std::uint16_t port = server.port();
    server.stop_listening();
    transport_under_test test;
    try {
        test.connect(port);
        ADD_FAILURE() << "connected";
    } catch (const mirn::exception& e) {
        // The error text names the method in which the failure happened.
        EXPECT_NE(e.full_text().find("mirn::wininet::connect"), std::string::npos) << e.full_text();
        EXPECT_NE(e.full_text().find("onnect"), std::string::npos) << e.full_text();
    }
}

TEST(SystemHttpTransport, APostAnsweredWithAnErrorBreaksTheTransport) {
    scripted_web_server server([&](const web_request& request, int fd) {
        if (request.uri == "/cgi-bin/ok.cgi") return tunnel_test::write_all(fd, ok_text);
        if (request.method == "GET") {
            // The first answer stays open; later GETs are not answered.
            return tunnel_test::write_all(fd, get_head(1'000'000) + "x") && false;
        }
        std::string body;
        // The whole body is read before the 502 is written.
        if (!tunnel_test::read_exactly(fd, request.body_size, body)) return false;
        return tunnel_test::write_all(fd, "HTTP/1.1 502 Bad\r\nContent-Length: 0\r\n\r\n");
    });
    transport_under_test test;
    test.connect(server.port());
    test.transport->send(std::string(1'000'000, 'b'));
    // Waits for exactly one broken report caused by the 502.
    EXPECT_TRUE(eventually([&] { return test.sink->broken_calls() == 1; }));
}

// A credentials source that answers from a list and records how it was asked.
class scripted_source : public httpt_password {
public:
    // Records each ask as "proxy realm", or "proxy force realm" when forced, before it can throw.
    // A forced ask throws while cancel_forced is set, which stands for a cancelled prompt.
    // Otherwise it answers "anna" with "try" plus the number of asks so far, so the first answer
    // is try1 and the second try2.
    void httpt_password_event(const std::string& proxy, bool force, const std::string& realm,
                              std::string& user, std::string& password) override {
        asked.push_back(proxy + (force ? " force " : " ") + realm);
        if (force && cancel_forced) throw mirn::exception("test", 20005, nullptr, {"a", 1, "b"});
        user = "anna";
        password = "try" + std::to_string(asked.size());
    }
    std::vector<std::string> asked;
    // The default true makes every forced ask fail.
    bool cancel_forced = true;
};

// Trace: {} is refused before anything was sent, giving one unforced ask (try1). Stale credentials
// are ignored. Refusing try1 and then try2 makes two more asks (try3). Refusing try3 is the third
// refusal of credentials actually sent, so the ask is forced and it throws.
TEST(ProxyLogin, RefusedCredentialsAreAskedAgainWithForceAfterThreeRefusals) {
    mirn::object<scripted_source> source(new scripted_source);
    mirn::curl_proxy_login login(source, "proxy:3128");
    // Before any refusal the login holds empty credentials.
    EXPECT_EQ(login.current(), mirn::proxy_login{});
    login.refused({}, "r");  // a first 407: the source answers
    EXPECT_EQ(login.current().password, "try1");
    // Stale credentials from another thread: nothing asked.
    login.refused({"x", "old"}, "r");
    EXPECT_EQ(source->asked.size(), 1u);
    login.refused(login.current(), "r");
    login.refused(login.current(), "r");
    EXPECT_EQ(source->asked.size(), 3u);
    try {
        login.refused(login.current(), "r");
        ADD_FAILURE() << "no throw";
    } catch (const mirn::exception& e) {
        EXPECT_NE(e.full_text().find("the web proxy proxy:3128 refused the user name and password 3 "
                                     "times, and the password prompt was cancelled"),
                  std::string::npos)
            << e.full_text();
    }
    EXPECT_EQ(source->asked.back(), "proxy:3128 force r");
    EXPECT_EQ(source->asked[0], "proxy:3128 r");
}

// The first login's refusals of try1 and try2 are counted, and the count outlives that login. The
// second login's {} refusal asks without force, and its next refusal makes three, so the forced
// ask throws.
TEST(ProxyLogin, RefusalsCountAcrossTransportsUntilCredentialsGetThrough) {
    mirn::object<scripted_source> source(new scripted_source);
    {
        mirn::curl_proxy_login first(source, "proxy:3128");
        first.refused({}, "r");
        first.refused(first.current(), "r");
        first.refused(first.current(), "r");  // two refusals, then the transport ends
    }
    mirn::curl_proxy_login second(source, "proxy:3128");
    second.refused({}, "r");  // its first 407 asks without force: nothing was sent yet
    EXPECT_EQ(source->asked.back(), "proxy:3128 r");
    EXPECT_THROW(second.refused(second.current(), "r"), mirn::exception);  // the third refusal
    EXPECT_EQ(source->asked.back(), "proxy:3128 force r");

    // Credentials that got through start the count again.
    mirn::object<scripted_source> other(new scripted_source);
    mirn::curl_proxy_login login(other, "proxy:3128");
    login.refused({}, "r");
    login.refused(login.current(), "r");
    // refusals is queried on the credentials source for the proxy; one refusal of sent credentials
    // counts 1.
    EXPECT_EQ(other->refusals("proxy:3128"), 1);
    login.accepted(login.current());
    EXPECT_EQ(other->refusals("proxy:3128"), 0);
}

// The realm is the quoted text after realm=. A challenge with no realm gives "", and a quote that
// is never closed gives the rest of the string.
TEST(ProxyLogin, RealmOfAChallenge) {
    EXPECT_EQ(mirn::challenge_realm("Basic realm=\"Squid proxy\""), "Squid proxy");
    EXPECT_EQ(mirn::challenge_realm("NTLM"), "");
    EXPECT_EQ(mirn::challenge_realm("Digest realm=\"open"), "open");
}

}  // namespace
