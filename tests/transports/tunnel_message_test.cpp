// The HTTP tunnel's pure pieces: where its requests go (request URI and Host
// per mode) and how it reads the answers' heads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exception.h"
#include "transports/tunnel_answer.h"
#include "transports/tunnel_target.h"

namespace {

// Each case gives the endpoint, proxy target and SSL flag passed to `make_tunnel_target`, and the
// request URI and Host it must produce.
struct target_case {
    const char* what;
    ip_endpoint endpoint;
    std::string proxy_target;
    bool ssl;
    std::string request_uri;
    std::string host;
};

TEST(TunnelTarget, RequestUriAndHostPerMode) {
    // This query comes from the id and port passed at the call below.
    const std::string path = "/cgi-bin/qor.cgi?id=9223372036854775807&port=7615";
    const std::vector<target_case> cases = {
        {"direct to port 80: the bare address", {0x0A000001, 80}, "", false, path, "10.0.0.1"},
        {"direct to another port", {0x0A000001, 8080}, "", false, path, "10.0.0.1:8080"},
        {"proxy, target on port 80", {0x0A090909, 3128}, "relay.example.net:80", false,
         "http://relay.example.net" + path, "relay.example.net"},
        {"proxy, target on another port", {0x0A090909, 3128}, "relay.example.net:7615", false,
         "http://relay.example.net:7615" + path, "relay.example.net:7615"},
        {"inside SSL through a proxy: as direct", {0x0A090909, 3128}, "relay.example.net:443",
         true, path, "10.9.9.9:3128"},
    };
    for (const target_case& test : cases) {
        SCOPED_TRACE(test.what);
        const mirn::tunnel_target target = mirn::make_tunnel_target(
            test.endpoint, test.proxy_target, test.ssl, 9223372036854775807ull, 7615);
        EXPECT_EQ(target.request_uri, test.request_uri);
        EXPECT_EQ(target.host_header, test.host);
    }
}

// Each case lists the pieces as they arrive and the status, body size and body bytes expected
// after the head.
struct answer_case {
    const char* what;
    std::vector<std::string> pieces;
    int status;
    std::optional<std::uint64_t> body_size;
    std::string body;
};

TEST(TunnelAnswer, HeadsAreReadAsTheyArrive) {
    const std::vector<answer_case> cases = {
        {"whole, with body bytes",
         {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nCache-Control: no-store\r\n\r\nabc"}, 200, 10,
         "abc"},
        {"split anywhere", {"HTTP/1.1 20", "0 OK\r\nConte", "nt-length: 0\r", "\n\r\n"}, 200, 0, ""},
        {"no Content-Length: until the end", {"HTTP/1.0 200 OK\r\n\r\nxyz"}, 200, std::nullopt,
         "xyz"},
        {"a refusal", {"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n"},
         407, 0, ""},
        {"line feeds alone", {"HTTP/1.1 200 OK\nContent-Length: 1\n\nz"}, 200, 1, "z"},
    };
    for (const answer_case& test : cases) {
        SCOPED_TRACE(test.what);
        mirn::tunnel_answer answer;
        bool complete = false;
        for (const std::string& piece : test.pieces) {
            // `push` must not report the head complete before its last piece.
            EXPECT_FALSE(complete);
            complete = answer.push(piece);
        }
        ASSERT_TRUE(complete);
        EXPECT_EQ(answer.status(), test.status);
        EXPECT_EQ(answer.body_size(), test.body_size);
        EXPECT_EQ(answer.body(), test.body);
    }
}

TEST(TunnelAnswer, AnswersTheTunnelCannotReadAreRefusedWithTheReason) {
    // A negative, trailing-garbage or overflowing Content-Length reads as not a number. Chunked
    // transfer is refused by name, and a header line without a colon or a status line without HTTP
    // is malformed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", "is not a number"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n", "is not a number"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", "is not a number"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "Transfer-Encoding"},
        {"HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", "malformed"},
        {"garbage\r\n\r\n", "malformed"},
    };
    for (const auto& [head, reason] : cases) {
        SCOPED_TRACE(head);
        mirn::tunnel_answer answer;
        try {
            answer.push(head);
            // `push` must throw on the first head for these cases.
            ADD_FAILURE() << "accepted";
        } catch (const mirn::exception& e) {
            // The thrown error's text must carry this case's reason.
            EXPECT_NE(e.full_text().find(reason), std::string::npos) << e.full_text();
        }
    }
}

}  // namespace
