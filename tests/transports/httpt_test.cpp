// The HTTP tunnel against scripted web servers: bytes split over POSTs by
// their budget, 63-bit tunnel ids, and the sound behaviours where a naive
// tunnel loses bytes or loops: a failed connect closes what it started, an
// answer on the active POST is a break, a run of empty GET answers ends.
#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <string>

#include "core/exception.h"
#include "tests/rpt/recording_transport.h"
#include "tests/rpt/socket_test_support.h"
#include "tests/transports/scripted_web_server.h"
#include "transports/httpt.h"

namespace {

using socket_test::eventually;
using transport_test::recording_sink;
using tunnel_test::scripted_web_server;
using tunnel_test::web_request;

const std::string ok_empty = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

std::string get_head(std::size_t body_size) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_size) + "\r\n\r\n";
}

struct tunnel_under_test {
    mirn::object<recording_sink> sink{new recording_sink};
    mirn::object<mirn::httpt> tunnel{new mirn::httpt(sink, {})};

    void connect(std::uint16_t port) {
        tunnel->connect(5, 7615, ip_endpoint{0x7F000001, port}, "", "relay");
    }
    ~tunnel_under_test() { tunnel->close(); }
};

std::uint64_t id_of(const std::string& uri) {
    const std::size_t at = uri.find("id=") + 3;
    std::uint64_t id = 0;
    std::from_chars(uri.data() + at, uri.data() + uri.size(), id);
    return id;
}

TEST(Httpt, BytesCrossInBothDirectionsAndPostsEndAtTheirBudget) {
    std::mutex lock;
    std::string uploaded;
    scripted_web_server server([&](const web_request& request, int fd) {
        if (request.method == "GET") {
            return tunnel_test::write_all(fd, get_head(5) + "hello");
        }
        std::string body;
        if (!tunnel_test::read_exactly(fd, request.body_size, body)) return false;
        {
            std::lock_guard guard(lock);
            uploaded += body;
        }
        return tunnel_test::write_all(fd, ok_empty);
    });
    tunnel_under_test first;
    first.connect(server.port());
    EXPECT_TRUE(eventually([&] { return first.sink->chunks().size() >= 2; }));
    EXPECT_EQ(first.sink->chunks()[0], "hello");  // a GET after each whole answer

    // 1.2 MB fill two POSTs and part of a third.
    std::string sent;
    for (int i = 0; sent.size() < 1'200'000; ++i) sent += std::to_string(i) + ";";
    first.tunnel->send(sent);
    EXPECT_TRUE(eventually([&] { return server.requests("POST") >= 3; }));
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(uploaded, sent.substr(0, uploaded.size()));
        EXPECT_GT(uploaded.size(), 1'000'000u);
    }
    EXPECT_EQ(first.sink->broken_calls(), 0);

    // Ids: 63 random bits, one per tunnel.
    tunnel_under_test second;
    second.connect(server.port());
    EXPECT_NE(first.tunnel->id(), second.tunnel->id());
    for (const web_request& request : server.seen()) {
        const std::uint64_t id = id_of(request.uri);
        EXPECT_TRUE(id == first.tunnel->id() || id == second.tunnel->id()) << request.uri;
        EXPECT_LE(id, std::uint64_t(std::numeric_limits<std::int64_t>::max()));
    }
}

TEST(Httpt, AFailedConnectClosesTheGetItStartedBeforeItThrows) {
    // The GET is answered, then the server goes: the POST cannot connect.
    scripted_web_server* running = nullptr;
    scripted_web_server server([&](const web_request&, int fd) {
        running->stop_listening();
        return tunnel_test::write_all(fd, get_head(1000));
    });
    running = &server;
    tunnel_under_test tunnel;
    try {
        tunnel.connect(server.port());
        ADD_FAILURE() << "connected";
    } catch (const mirn::exception& e) {
        EXPECT_NE(e.full_text().find("HTTP tunnel connection failed: "), std::string::npos);
    }
    // The GET's connection is closed: nothing the server sends on it can
    // reach a sink that the next method owns.
    EXPECT_TRUE(eventually([&] { return server.closed_by_client() >= 1; }));
    EXPECT_EQ(server.requests("GET"), 1);
    EXPECT_EQ(tunnel.sink->broken_calls(), 0);
}

TEST(Httpt, AnAnswerOnTheActivePostIsABreakNotANewPost) {
    scripted_web_server server([](const web_request& request, int fd) {
        if (request.method == "GET") return tunnel_test::write_all(fd, get_head(1000));
        return tunnel_test::write_all(fd, ok_empty);  // before the body came
    });
    tunnel_under_test tunnel;
    tunnel.connect(server.port());
    EXPECT_TRUE(eventually([&] { return tunnel.sink->broken_calls() == 1; }));
    EXPECT_EQ(server.requests("POST"), 1);
}

TEST(Httpt, ARunOfEmptyGetAnswersEndsTheTunnel) {
    scripted_web_server server([](const web_request& request, int) {
        (void)request;
        return true;
    });
    scripted_web_server empty([](const web_request& request, int fd) {
        return request.method == "GET" ? tunnel_test::write_all(fd, ok_empty) : true;
    });
    tunnel_under_test tunnel;
    bool threw = false;
    try {
        tunnel.connect(empty.port());
    } catch (const mirn::exception&) {
        threw = true;
    }
    // Connected or not when the run ended, the tunnel stops asking.
    EXPECT_TRUE(eventually([&] { return threw || tunnel.sink->broken_calls() == 1; }));
    EXPECT_EQ(empty.requests("GET"), mirn::httpt::max_empty_answers + 1);
}

TEST(Httpt, AProxysServerHeaderNamingALoadBalancerBecomesTheTarget) {
    // As a proxy: the first GET's answer names the balancer, empty, so the
    // next GET follows at once.
    scripted_web_server proxy([](const web_request& request, int fd) {
        if (request.method != "GET") return true;
        return tunnel_test::write_all(fd, "HTTP/1.1 200 OK\r\nServer: relay geo*.example.net\r\n"
                                          "Content-Length: 0\r\n\r\n");
    });
    mirn::object<recording_sink> sink(new recording_sink);
    mirn::object<mirn::httpt> tunnel(new mirn::httpt(sink, {}));
    tunnel->connect(5, 7615, ip_endpoint{0x7F000001, proxy.port()}, "relay.example.net:7615",
                    "10.1.2.3");
    EXPECT_TRUE(eventually([&] { return proxy.requests("GET") >= 2; }));
    const std::vector<web_request> seen = proxy.seen();
    EXPECT_EQ(seen.front().uri.rfind("http://relay.example.net:7615/cgi-bin/qor.cgi?id=", 0), 0u);
    EXPECT_EQ(seen.back().uri.rfind(
                  "http://qorglint-10-1-2-3.randip.example.net:7615/cgi-bin/qor.cgi?id=", 0),
              0u)
        << seen.back().uri;
    tunnel->close();
}

}  // namespace
