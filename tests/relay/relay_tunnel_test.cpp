// The relay's side of the HTTP tunnel on its plain port: web requests told
// apart from the multiplexer opening, each tunnel a stream into the
// connection code, the answers' heads, keep-alive connections that carry
// requests of several tunnels, cut requests, and the limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/relay/raw_mux.h"
#include "tests/relay/relay_process.h"
#include "tests/relay/tunnel_forwarder.h"
#include "tests/rpt/socket_test_support.h"

namespace {

using relay_test::raw_connection;
using relay_test::relay_process;
using socket_test::eventually;

// Builds the tunnel URL, with the tunnel id in the query next to a fixed port.
std::string tunnel_path(std::uint64_t id) {
    return "/cgi-bin/qor.cgi?id=" + std::to_string(id) + "&port=7615";
}

// A body-less GET for a tunnel id; the tests read the tunnel's downstream bytes from this
// connection.
std::string get_request(std::uint64_t id) {
    return "GET " + tunnel_path(id) + " HTTP/1.1\r\nHost: relay\r\n\r\n";
}

// The length may exceed the body to leave the POST unfinished. For example, announcing 100000
// bytes while sending only the opening keeps the request open on the relay's side.
std::string post_request(std::uint64_t id, std::string_view body, std::size_t length) {
    return "POST " + tunnel_path(id) + " HTTP/1.1\r\nHost: relay\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n" + std::string(body);
}

// Announces exactly the body's size, so the request is complete.
std::string post_request(std::uint64_t id, std::string_view body) {
    return post_request(id, body, body.size());
}

// An answer's head up to its empty line.
std::string read_head(raw_connection& connection) {
    // Reads one byte at a time so that nothing past the empty line is consumed, leaving the body
    // for read_exactly.
    std::string head;
    while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
        head += connection.read_exactly(1);
    }
    return head;
}

std::size_t content_length(const std::string& head) {
    const std::size_t field = head.find("Content-Length: ");
    // The value starts 16 characters after the field name, and stoul stops at the "\r". So
    // "Content-Length: 2\r\n" gives 2; a head without the field gives 0.
    return field == std::string::npos ? 0 : std::stoul(head.substr(field + 16));
}

// The answer a tunnel's GET connection receives once the relay accepts the multiplexer opening
// sent through that tunnel's POST.
const std::string accepted_opening = "HTTP/1.0 200 OK\r\nProtocol: QORMUX\r\n\r\n";

TEST(RelayTunnel, SessionStreamsCrossTheTunnelIntactOverManyPosts) {
    relay_process relay;
    // Small POSTs, so that the transfer below takes many of them.
    relay_test::tunnel_forwarder tunnel(relay.port(), 4096);
    relay_test::raw_session session = relay_test::set_up_raw_session(tunnel.port());

    std::string sent;
    // Builds "0,1,2,..." until it holds at least 300000 bytes.
    for (int i = 0; sent.size() < 300'000; ++i) sent += std::to_string(i) + ",";
    session.desk->send_frame(1, sent);
    session.client->send_frame(1, "and back");
    std::string received;
    while (received.size() < sent.size()) received += session.client->read_frame().payload;
    EXPECT_EQ(received, sent);
    EXPECT_EQ(session.desk->read_frame().payload, "and back");
    // 300000 bytes in POSTs of at most 4096 bytes need about 73 requests, so a count above 70
    // shows the stream really was split.
    EXPECT_GT(tunnel.posts(), 70);
    EXPECT_FALSE(relay.logged("web request refused"));
    EXPECT_FALSE(relay.logged("cut short"));
}

struct web_case {
    const char* what;
    std::string request;
    std::string status_line;
    std::string body;
};

TEST(RelayTunnel, EveryWebRequestGetsAnAnswerWithLengthAndNoCaching) {
    const std::vector<web_case> cases = {
        {"ok script", "GET /cgi-bin/ok.cgi HTTP/1.1\r\nHost: r\r\n\r\n", "HTTP/1.1 200 OK", "OK"},
        {"ok script, absolute form",
         "GET http://relay.example.net:80/cgi-bin/ok.cgi HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "OK"},
        {"other path", "GET /index.html HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", ""},
        {"POST to the ok script", "POST /cgi-bin/ok.cgi HTTP/1.1\r\n\r\n",
         "HTTP/1.1 404 Not Found", ""},
        {"POST of no open tunnel", post_request(5, "abc"), "HTTP/1.1 404 Not Found", ""},
        {"id not a number", "GET /cgi-bin/qor.cgi?id=x1&port=7615 HTTP/1.1\r\n\r\n",
         "HTTP/1.1 400 Bad Request", ""},
        {"id above 64 bits", "GET /cgi-bin/qor.cgi?id=99999999999999999999&port=1 HTTP/1.1\r\n\r\n",
         "HTTP/1.1 400 Bad Request", ""},
        {"no port", "GET /cgi-bin/qor.cgi?id=5 HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
        {"port out of range", "GET /cgi-bin/qor.cgi?id=5&port=70000 HTTP/1.1\r\n\r\n",
         "HTTP/1.1 400 Bad Request", ""},
        {"chunked POST",
         "POST /cgi-bin/qor.cgi?id=5&port=1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         "HTTP/1.1 400 Bad Request", ""},
        {"GET with a body", "GET " + tunnel_path(6) + " HTTP/1.1\r\nContent-Length: 2\r\n\r\nab",
         "HTTP/1.1 400 Bad Request", ""},
        {"malformed start line", "GET a b c\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
        {"malformed header", "GET /cgi-bin/ok.cgi HTTP/1.1\r\nno colon\r\n\r\n",
         "HTTP/1.1 400 Bad Request", ""},
    };
    // One relay answers every case; each case gets a fresh connection.
    relay_process relay;
    for (const web_case& test : cases) {
        SCOPED_TRACE(test.what);
        raw_connection connection(relay.port());
        connection.send_all(test.request);
        const std::string head = read_head(connection);
        // Only the status line is compared; the checks below look for headers anywhere in the
        // head.
        EXPECT_EQ(head.substr(0, head.find("\r\n")), test.status_line);
        EXPECT_NE(head.find("\r\nContent-Length: "), std::string::npos);
        EXPECT_NE(head.find("\r\nCache-Control: no-store\r\n"), std::string::npos);
        EXPECT_EQ(head.find("Server:"), std::string::npos);
        // Reading exactly Content-Length bytes checks the body: "OK" for the ok script and empty
        // for every refusal.
        EXPECT_EQ(connection.read_exactly(content_length(head)), test.body);
    }
    // The refusals are logged with their reasons (the log arrives through
    // a pipe), and the relay serves on.
    EXPECT_TRUE(eventually([&] { return relay.logged("not found: GET /index.html"); }));
    EXPECT_TRUE(
        eventually([&] { return relay.logged("the tunnel port is missing or not a port number"); }));
    // Opening a multiplexer connection on the same port after all the refusals checks that the
    // port still takes the plain protocol.
    relay_test::raw_mux still_serving(relay.port());
}

TEST(RelayTunnel, AGetIsAnsweredAtOnceAndPostBytesArePassedOnAsTheyArrive) {
    relay_process relay;
    raw_connection get(relay.port());
    // This id fits in 64 bits, unlike the 20-digit id refused as a bad request above.
    get.send_all(get_request(1234567890123456789ull));
    const std::string head = read_head(get);
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "HTTP/1.1 200 OK");
    // The GET's answer announces more than 1 << 20 (1048576) bytes, leaving room for downstream
    // data to follow on the open connection.
    EXPECT_GT(content_length(head), 1u << 20);

    // The POST announces far more than the opening: the relay answers the
    // opening before the POST is complete.
    raw_connection post(relay.port());
    // Announces 100000 bytes but sends only the opening.
    post.send_all(post_request(1234567890123456789ull, relay_test::mux_opening, 100000));
    // The accepted opening arriving on the GET connection while the POST is still short shows that
    // POST bytes are passed on as they come.
    EXPECT_EQ(get.read_exactly(accepted_opening.size()), accepted_opening);
}

TEST(RelayTunnel, OneKeepAliveConnectionCarriesRequestsOfSeveralTunnels) {
    relay_process relay;
    raw_connection get_a(relay.port());
    raw_connection get_b(relay.port());
    get_a.send_all(get_request(11));
    get_b.send_all(get_request(22));
    read_head(get_a);
    // The heads are read so that both tunnels are open before the shared connection uses them.
    read_head(get_b);

    // As a proxy would: requests of both tunnels and of the ok script, one
    // after the other on one connection.
    raw_connection shared(relay.port());
    // Each POST names its own tunnel, and each is answered 200 with an empty body on the same
    // connection.
    for (const std::uint64_t id : {11, 22}) {
        shared.send_all(post_request(id, relay_test::mux_opening));
        const std::string answer = read_head(shared);
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 200 OK");
        EXPECT_EQ(content_length(answer), 0u);
    }
    shared.send_all("GET /cgi-bin/ok.cgi HTTP/1.1\r\n\r\n");
    // The ok script's body "OK" has length 2, showing the shared connection still serves plain web
    // requests after the tunnel POSTs.
    EXPECT_EQ(content_length(read_head(shared)), 2u);
    EXPECT_EQ(get_a.read_exactly(accepted_opening.size()), accepted_opening);
    // Each GET receives its own accepted opening, so the relay routed the POSTs by id and not by
    // connection.
    EXPECT_EQ(get_b.read_exactly(accepted_opening.size()), accepted_opening);
}

TEST(RelayTunnel, ACutRequestClosesItsTunnel) {
    relay_process relay;
    struct cut_case {
        const char* what;
        bool cut_get;
        const char* logged;
    };
    for (const cut_case& test : {cut_case{"GET cut short", true, "GET cut short"},
                                 cut_case{"truncated POST", false, "POST cut short"}}) {
        SCOPED_TRACE(test.what);
        // Separate ids keep the second case clear of any state left over from the first tunnel.
        const std::uint64_t id = test.cut_get ? 31 : 32;
        auto get = std::make_unique<raw_connection>(relay.port());
        get->send_all(get_request(id));
        read_head(*get);
        auto post = std::make_unique<raw_connection>(relay.port());
        // The POST announces 100 bytes but carries only the opening, so it is still open when one
        // of the two connections is dropped.
        post->send_all(post_request(id, relay_test::mux_opening, 100));
        EXPECT_EQ(get->read_exactly(accepted_opening.size()), accepted_opening);
        if (test.cut_get) {
            // Dropping the GET connection must make the relay close the POST connection of the
            // same tunnel.
            get.reset();
            EXPECT_TRUE(post->closed_by_peer());
        } else {
            // Dropping the unfinished POST must make the relay close the GET connection.
            post.reset();
            EXPECT_TRUE(get->closed_by_peer());
        }
        EXPECT_TRUE(eventually([&] { return relay.logged(test.logged); }));
        // The tunnel is gone: a POST for it finds nothing.
        raw_connection late(relay.port());
        late.send_all(post_request(id, "x"));
        const std::string head = read_head(late);
        // A POST for the closed id gets 404, the same answer as an id that was never opened.
        EXPECT_EQ(head.substr(0, head.find("\r\n")), "HTTP/1.1 404 Not Found");
    }
}

TEST(RelayTunnel, ASecondGetOfATunnelIsRefusedAndTheFirstGoesOn) {
    relay_process relay;
    raw_connection first(relay.port());
    first.send_all(get_request(41));
    read_head(first);
    raw_connection second(relay.port());
    second.send_all(get_request(41));
    const std::string head = read_head(second);
    // The second GET for an id that is already open is refused with 409.
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "HTTP/1.1 409 Conflict");
    raw_connection post(relay.port());
    post.send_all(post_request(41, relay_test::mux_opening));
    // The first GET still receives the opening, so the refusal left its tunnel open.
    EXPECT_EQ(first.read_exactly(accepted_opening.size()), accepted_opening);
}

TEST(RelayTunnel, TunnelsCountAgainstTheConnectionsOfAnAddress) {
    // A web connection and its tunnel take two; the second tunnel finds
    // the address's third connection taken by its own web connection.
    relay_process relay("max_connections_per_address = 3\n");
    // The first connection stays open for the whole test, so it and its tunnel keep counting
    // against the address.
    raw_connection first(relay.port());
    first.send_all(get_request(51));
    EXPECT_EQ(read_head(first).substr(0, 15), "HTTP/1.1 200 OK");
    raw_connection second(relay.port());
    second.send_all(get_request(52));
    const std::string head = read_head(second);
    // The second web connection is the third of the address, so its tunnel would be a fourth, and
    // the relay answers 503.
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "HTTP/1.1 503 Service Unavailable");
    EXPECT_TRUE(eventually(
        [&] { return relay.logged("tunnel refused: this address holds as many connections as it may"); }));
}

}  // namespace
