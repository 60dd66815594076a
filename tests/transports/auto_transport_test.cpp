// AutoTransport over loopback: falling through refused and silent servers,
// the last success first and never twice, one-shot attempts, kinds that are
// skipped, dry runs, "cut", SSL with and without trust, and the end of the
// list.
#include "transports/auto_transport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/rpt/mux_test_support.h"
#include "tests/transports/auto_transport_test_support.h"
#include "tests/transports/ssl_test_support.h"
#include "transports/method_description.h"

namespace {

using socket_test::eventually;
using sink_handle = mirn::object<socket_test::recording_sink>;

constexpr std::uint32_t loopback = 0x7F000001;
// Seconds passed to get_next as its time limit.
constexpr std::int64_t timeout = 5;

// Progress callback: context is the selection's progress vector, and each reported attempt
// description is appended to it.
void record_progress(void* context, const std::string& description) {
    static_cast<std::vector<std::string>*>(context)->push_back(description);
}

// A loopback port on which nothing listens.
std::uint16_t refused_port() { return socket_test::listening_socket()->local_port(); }

std::string port_text(const mirn::object<mirn::socket>& listener) {
    return std::to_string(listener->local_port());
}

// The packed form of this method is what AutoTransport writes to last_success after connecting
// through that loopback port.
connect_method to_loopback(const char* name, std::uint16_t port) {
    return {name, {}, {{loopback, port}}, {}, {}};
}

std::string tcp_attempt(std::uint16_t port, int priority) {
    return "TCP connection to 127.0.0.1:" + std::to_string(port) + " (" + std::to_string(priority) +
           ")";
}

// Whether a connection waits on `listener` (which is made non-blocking).
bool has_connection(const mirn::object<mirn::socket>& listener) {
    // Non-blocking so an empty listener returns an empty handle instead of blocking; the
    // connection found is accepted and dropped, and the listener stays non-blocking.
    listener->set_nonblocking(true);
    return static_cast<bool>(listener->accept());
}

// An AutoTransport for `options` that reports its attempts to `progress`.
struct selection {
    selection(transport_options options, std::string remembered = "")
        : last_success(std::move(remembered)), transports(std::move(options), last_success) {
        transports.set_progress_callback(&record_progress, &progress);
    }

    mirn::object<rptTransport> next(bool one_shot = false, std::int64_t seconds = timeout) {
        return transports.get_next(sink, one_shot, seconds);
    }

    std::string last_success;
    AutoTransport transports;
    std::vector<std::string> progress;
    sink_handle sink{new socket_test::recording_sink};
};

// Bytes go both ways between `transport` (reporting to `sink`) and `server`.
void expect_bytes_flow(const mirn::object<rptTransport>& transport, const sink_handle& sink,
                       mirn::socket& server) {
    transport->send("hello");
    EXPECT_EQ(socket_test::read_exactly(server, 5), "hello");
    ASSERT_TRUE(server.send("back"));
    // The sink is fed asynchronously, so its contents are polled until "back" arrives.
    EXPECT_TRUE(eventually([&] { return sink->data() == "back"; }));
}

TEST(auto_transport, a_refused_port_falls_through_to_the_next_method) {
    const auto open = socket_test::listening_socket();
    const std::uint16_t closed = refused_port();
    selection s({{"connect", "127.0.0.1:" + std::to_string(closed) + "," + port_text(open)}});

    const mirn::object<rptTransport> transport = s.next();
    ASSERT_TRUE(transport);
    // The connect list gives descending priorities in its own order: the refused port at 1000, the
    // open one at 999.
    EXPECT_EQ(s.progress, (std::vector<std::string>{tcp_attempt(closed, 1000),
                                                    tcp_attempt(open->local_port(), 999)}));
    EXPECT_EQ(s.last_success, to_loopback("direct", open->local_port()).pack());
    const mirn::object<mirn::socket> server = open->accept();
    expect_bytes_flow(transport, s.sink, *server);
    transport->close();
}

TEST(auto_transport, tries_the_last_success_first_and_never_twice) {
    const auto a = socket_test::listening_socket();
    const auto b = socket_test::listening_socket();
    const std::string remembered = to_loopback("direct", b->local_port()).pack();
    selection s({{"connect", "127.0.0.1:" + port_text(a) + "," + port_text(b)}}, remembered);
    // The remembered method matches one of the configured ones, so only two methods are listed.
    ASSERT_EQ(s.transports.methods().size(), 2u);

    const mirn::object<rptTransport> first = s.next();
    ASSERT_TRUE(first);
    EXPECT_TRUE(has_connection(b));
    EXPECT_EQ(s.last_success, remembered);

    const mirn::object<rptTransport> second = s.next();
    ASSERT_TRUE(second);
    EXPECT_TRUE(has_connection(a));
    EXPECT_EQ(s.last_success, to_loopback("direct", a->local_port()).pack());

    // Both methods are used up, so the third call throws and clears last_success.
    EXPECT_THROW(s.next(), find_transport_e);
    EXPECT_EQ(s.last_success, "");
    // The remembered b is tried first at 9999, a follows at 1000, and b appears only once.
    EXPECT_EQ(s.progress, (std::vector<std::string>{tcp_attempt(b->local_port(), 9999),
                                                    tcp_attempt(a->local_port(), 1000)}));
    EXPECT_FALSE(has_connection(b)) << "the remembered method was tried again";
    first->close();
    second->close();
}

TEST(auto_transport, one_shot_returns_empty_after_a_failure_and_goes_on_next_time) {
    const auto open = socket_test::listening_socket();
    const std::uint16_t closed = refused_port();
    selection s({{"connect", "127.0.0.1:" + std::to_string(closed) + "," + port_text(open)}});

    // In one-shot mode a failed attempt returns an empty handle instead of moving on, and the next
    // call resumes with the following method.
    EXPECT_FALSE(s.next(true));
    EXPECT_EQ(s.last_success, "");
    const mirn::object<rptTransport> transport = s.next(true);
    ASSERT_TRUE(transport);
    EXPECT_EQ(s.progress.size(), 2u);
    transport->close();
}

TEST(auto_transport, a_silent_server_hits_the_time_limit_and_the_next_method_works) {
    // Accepts TCP in the kernel but never answers the SSL handshake.
    const auto silent = socket_test::listening_socket();
    const auto open = socket_test::listening_socket();
    mux_test::log_capture log;
    selection s({{"connect", "127.0.0.1:" + port_text(open)}},
                to_loopback("https-direct", silent->local_port()).pack());

    // With a 1-second limit the remembered HTTPS method fails in the SSL connect and the
    // configured direct method succeeds.
    const mirn::object<rptTransport> transport = s.next(false, 1);
    ASSERT_TRUE(transport);
    EXPECT_EQ(s.progress, (std::vector<std::string>{
                              "HTTPS connection to 127.0.0.1:" + port_text(silent) + " (9999)",
                              tcp_attempt(open->local_port(), 1000)}));
    EXPECT_TRUE(log.has({"AutoTransport: failed: ", "mirn::ssl_connect"}));
    EXPECT_EQ(s.last_success, to_loopback("direct", open->local_port()).pack());
    transport->close();
}

TEST(auto_transport, a_remembered_method_without_a_usable_address_fails_alone) {
    const auto open = socket_test::listening_socket();
    for (const connect_method& remembered :
         {connect_method{"direct", {}, {}, {}, {}}, to_loopback("direct", open->local_port())}) {
        mux_test::log_capture log;
        connect_method without = remembered;
        if (!without.addresses.empty()) without.addresses[0].address = 0;  // 0.0.0.0: none
        selection s({{"connect", "127.0.0.1:" + port_text(open)}}, without.pack());

        const mirn::object<rptTransport> transport = s.next();
        ASSERT_TRUE(transport);
        EXPECT_TRUE(log.has({"AutoTransport: failed: ", "method 'direct' has no address"}));
        // The failing remembered method is still reported as an attempt before the configured one
        // connects.
        EXPECT_EQ(s.progress.size(), 2u);
        EXPECT_EQ(s.last_success, to_loopback("direct", open->local_port()).pack());
        transport->close();
    }
}

TEST(auto_transport, the_end_of_the_list_throws_find_transport_e_on_every_call) {
    mux_test::log_capture log;
    selection s({{"connect", "127.0.0.1:" + std::to_string(refused_port())}});
    try {
        s.next();
        FAIL() << "found a transport";
    } catch (const find_transport_e& e) {
        EXPECT_EQ(e.code(), 20006);
        EXPECT_NE(e.description().find("Could not find any working transport"), std::string::npos);
    }
    EXPECT_TRUE(log.has({"AutoTransport: no working transport found"}));
    // A second call throws too but makes no new attempt, so progress keeps its single entry.
    EXPECT_THROW(s.next(), find_transport_e);
    EXPECT_EQ(s.progress.size(), 1u);
}

class unbuilt_kind : public ::testing::TestWithParam<const char*> {};

TEST_P(unbuilt_kind, is_skipped_as_a_failure) {
    const auto open = socket_test::listening_socket();
    mux_test::log_capture log;
    const connect_method remembered{
        GetParam(), {"server:80", "orig", ""}, {{loopback, 80}}, {}, {80, 7615}};
    selection s({{"connect", "127.0.0.1:" + port_text(open)}}, remembered.pack());

    const mirn::object<rptTransport> transport = s.next();
    ASSERT_TRUE(transport);
    EXPECT_TRUE(log.has({std::string("AutoTransport: skipping method [") + GetParam() + "]"}));
    ASSERT_EQ(s.progress.size(), 2u);
    EXPECT_EQ(s.progress[0], mirn::describe_method(remembered) + " (9999)");
    transport->close();
}

INSTANTIATE_TEST_SUITE_P(names, unbuilt_kind,
                         ::testing::Values("unheard-of"),
                         [](const auto& info) {
                             // gtest test names accept only letters, digits and underscores, so
                             // '-' becomes '_'.
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(auto_transport, a_dry_run_describes_every_method_and_connects_none) {
    const auto open = socket_test::listening_socket();
    mux_test::log_capture log;
    selection s({{"connect", "127.0.0.1:" + port_text(open) + ",443"},
                 {"https", ""},
                 {"http", ""},
                 {"test", ""}},
                "stale");

    // With the "test" option present every method is described and reported but none connects, and
    // the stale last_success is cleared.
    EXPECT_THROW(s.next(), find_transport_e);
    std::vector<std::string> expected;
    for (const connect_method& m : s.transports.methods()) {
        expected.push_back(mirn::describe_method(m) + " (" + std::to_string(m.priority) + ")");
    }
    EXPECT_EQ(s.progress, expected);
    // Two connect ports plus the https and http options yield more than five methods.
    EXPECT_GT(expected.size(), 5u);
    for (const std::string& line : expected) EXPECT_TRUE(log.has({"AutoTransport: " + line}));
    EXPECT_EQ(s.last_success, "");
    EXPECT_FALSE(has_connection(open));
}

TEST(auto_transport, a_cut_method_ends_the_walk) {
    const auto open = socket_test::listening_socket();
    selection s({{"connect", "127.0.0.1:" + port_text(open)}},
                connect_method{"cut", {}, {}, {}, {}}.pack());
    // A remembered "cut" method throws before any attempt is reported or made.
    EXPECT_THROW(s.next(), find_transport_e);
    EXPECT_TRUE(s.progress.empty());
    EXPECT_FALSE(has_connection(open));
}

TEST(auto_transport, a_malformed_connect_option_fails_construction) {
    std::string last;
    // A connect value without a port, or with a non-numeric one, makes construction throw
    // get_procid_e.
    EXPECT_THROW(AutoTransport({{"connect", "127.0.0.1"}}, last), get_procid_e);
    EXPECT_THROW(AutoTransport({{"connect", "127.0.0.1:http"}}, last), get_procid_e);
}

TEST(auto_transport, orders_the_methods_of_two_destinations_by_priority) {
    mux_test::log_capture log;
    std::string last;
    const AutoTransport selection(
        {{"connect", "server:7615"}, {"additional", "alt"}, {"https", ""}, {"original", "o"}}, last,
        &auto_transport_test::table_resolver);
    // Methods are ordered by priority with the additional destination one step lower, so on the
    // 999 tie server's HTTPS method comes before alt's direct one.
    EXPECT_EQ(auto_transport_test::summaries(selection.methods()),
              (std::vector<std::string>{
                  "direct a=10.0.0.1:7615 @1000", "wininet-https h=server|o| p=443|7615 @999",
                  "direct a=10.0.0.2:7615 @999", "wininet-https h=alt|o| p=443|7615 @998"}));
    EXPECT_TRUE(log.has({"AutoTransport: connection list: [server,alt]"}));
    EXPECT_TRUE(log.has({"AutoTransport: initialized"}));
}

// https-direct against an SSL server whose certificate (issued for
// localhost and 127.0.0.1) the client trusts or does not, checked for the
// method's host name or, without one, for the address connected to.
struct https_case {
    const char* name;
    bool trusted;
    std::vector<std::string> hosts;
    // Null means the connection is expected to succeed; otherwise this text must appear in the
    // logged failure.
    const char* refusal;  // in the failure's log line; null: connects
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const https_case& c, std::ostream* out) { *out << c.name; }

class https_direct : public ::testing::TestWithParam<https_case> {};

TEST_P(https_direct, connects_only_to_a_trusted_certificate_for_the_name_connected_to) {
    const https_case& c = GetParam();
    const auto ssl_listener = socket_test::listening_socket();
    mux_test::log_capture log;
    connect_method method = to_loopback("https-direct", ssl_listener->local_port());
    method.hosts = c.hosts;
    // The configured port is refused, so only the remembered https-direct method can connect.
    selection s({{"connect", "127.0.0.1:" + std::to_string(refused_port())}}, method.pack());
    if (c.trusted) s.transports.set_ssl_context(ssl_test::client_context(ssl_test::files().ca));

    ssl_test::ssl_end server;
    // The server's handshake runs in its own thread because it must proceed together with the
    // client's; join waits for it before any check.
    std::thread accepting([&] {
        server = ssl_test::ssl_over(ssl_listener->accept(), ssl_test::server_context(), true);
    });
    mirn::object<rptTransport> transport;
    try {
        transport = s.next();
    } catch (const find_transport_e&) {
    }
    accepting.join();

    if (c.refusal) {
        EXPECT_FALSE(transport);
        EXPECT_TRUE(log.has({"AutoTransport: failed: ", "22011", c.refusal}));
        // The server end exists even when the client refuses its certificate, and is closed here.
        server.transport->close();
        return;
    }
    ASSERT_TRUE(transport);
    EXPECT_EQ(s.last_success, method.pack());
    transport->send("hello over ssl");
    EXPECT_TRUE(eventually([&] { return server.sink->data() == "hello over ssl"; }));
    server.transport->send("back over ssl");
    EXPECT_TRUE(eventually([&] { return s.sink->data() == "back over ssl"; }));
    transport->close();
    server.transport->close();
}

INSTANTIATE_TEST_SUITE_P(
    trust, https_direct,
    ::testing::Values(
        https_case{"trusted_address", true, {}, nullptr},
        https_case{"trusted_host_name", true, {"localhost"}, nullptr},
        https_case{"untrusted", false, {"localhost"}, "unable to get local issuer certificate"},
        https_case{"trusted_for_another_host", true, {"relay.example.net"},
                   "hostname mismatch: the certificate is not issued for relay.example.net"},
        https_case{"trusted_for_another_address", true, {"127.0.0.2"},
                   "IP address mismatch: the certificate is not issued for 127.0.0.2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
