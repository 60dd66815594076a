/*
 * Tests xstd::http, a message that both builds and parses HTTP heads, and also tests the
 * reason-phrase table. A built message is written out by serialize with its header names sorted
 * and capitalised. A parsed message is fed by push in chunks; push returns true once the head has
 * ended and appends every later byte to the caller's body string. A parse error throws
 * xstd::exception and leaves the message in state_failed, and any later push throws again. The
 * helpers parse_in_chunks and expect_same push one input whole and in random cuts, then compare
 * the results field by field.
 */
#include "rpt/http_message.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/exception.h"
#include "rpt/http_reason_phrases.h"
#include "rpt/http_text.h"

namespace {

using headers = std::vector<std::pair<std::string, std::string>>;

// Copies the header range into a vector of name/value pairs, in the order the message iterates
// them, so that a message can be compared with EXPECT_EQ against another message or a literal
// list.
headers header_list(const xstd::http& message) {
    return {message.headers().begin(), message.headers().end()};
}

// Returns an empty message set to parse a request line (true) or a status line (false); this flag
// decides which start-line fields push fills.
xstd::http parser(bool request) {
    xstd::http message;
    message.set_request(request);
    return message;
}

// What one parse produced: the message, the body bytes handed back, and
// whether the head failed.
struct parse_result {
    xstd::http message;
    std::string body;
    // Holds the value returned by the last push only, so it stays false if the input runs out
    // before the head ends or if a push threw.
    bool complete = false;
    bool failed = false;
};

// Pushes the bytes in pieces whose sizes cycle through chunk_sizes, or in one piece when
// chunk_sizes is empty, and stops at the first exception. For example, 10 bytes with sizes {3, 5}
// go in as 3, 5 and 2 bytes, because substr clamps the last piece to what is left.
parse_result parse_in_chunks(bool request, const std::string& bytes,
                             const std::vector<std::size_t>& chunk_sizes) {
    parse_result result;
    result.message.set_request(request);
    std::size_t pos = 0;
    // After a clamped piece pos may pass bytes.size(), which ends the loop. An empty input pushes
    // nothing and leaves complete false.
    for (std::size_t i = 0; pos < bytes.size(); ++i) {
        const std::size_t size =
            chunk_sizes.empty() ? bytes.size() : chunk_sizes[i % chunk_sizes.size()];
        try {
            result.complete =
                result.message.push(std::string_view(bytes).substr(pos, size), result.body);
        } catch (const xstd::exception&) {
            // Stops at the first throw so that a failure is recorded once, matching the
            // whole-input run, which also throws once.
            result.failed = true;
            break;
        }
        pos += size;
    }
    return result;
}

// Compares every observable outcome of two parses, so any split point that changed a field, the
// body or the failure shows up; the text in what names the input and the kind of cut.
void expect_same(const parse_result& a, const parse_result& b, const std::string& what) {
    EXPECT_EQ(a.failed, b.failed) << what;
    EXPECT_EQ(a.complete, b.complete) << what;
    EXPECT_EQ(a.body, b.body) << what;
    EXPECT_EQ(a.message.state(), b.message.state()) << what;
    EXPECT_EQ(a.message.version(), b.message.version()) << what;
    EXPECT_EQ(a.message.method(), b.message.method()) << what;
    EXPECT_EQ(a.message.uri(), b.message.uri()) << what;
    EXPECT_EQ(a.message.status(), b.message.status()) << what;
    EXPECT_EQ(a.message.reason(), b.message.reason()) << what;
    EXPECT_EQ(header_list(a.message), header_list(b.message)) << what;
}

// Every head error carries the same message, key and function, whatever the fault in the input
// was.
void expect_parse_error(const xstd::exception& e) {
    EXPECT_EQ(e.message, "HTTP header parse error");
    EXPECT_EQ(e.key, "/xstd/http/parse");
    EXPECT_EQ(e.function, "xstd::http::push");
}

// Header names are written in sorted order, not in the order they were added, while the two
// Connection values keep their order of addition.
TEST(HttpMessage, RequestSerialisesWithHeadersInNameOrder) {
    auto request = xstd::http::make_request("POST", "/cgi-bin/qor.cgi?id=7&port=443", 1, 1);
    request.add("User-Agent", "QOR");
    request.add("Host", "relay.example:8080");
    request.add("Content-Length", "1000");
    request.add("Connection", "keep-alive");
    request.add("Cache-Control", "private,max-age=0");
    request.add("Connection", "second");
    EXPECT_EQ(request.serialize(),
              "POST /cgi-bin/qor.cgi?id=7&port=443 HTTP/1.1\r\n"
              "Cache-Control: private,max-age=0\r\n"
              "Connection: keep-alive\r\n"
              "Connection: second\r\n"
              "Content-Length: 1000\r\n"
              "Host: relay.example:8080\r\n"
              "User-Agent: QOR\r\n"
              "\r\n");
}

// Only the first letter and any letter right after a dash are upper-cased; other letters stay as
// given, so ETAG stays ETAG.
TEST(HttpMessage, SerialisedNamesAreCapitalisedAfterEveryDash) {
    auto request = xstd::http::make_request("GET", "/", 1, 0);
    request.add("x-forwarded-for", "a");
    request.add("ETAG", "b");
    request.add("-x--y", "c");
    // The order is that of the names as added; only the written form changes.
    EXPECT_EQ(request.serialize(),
              "GET / HTTP/1.0\r\n-X--Y: c\r\nETAG: b\r\nX-Forwarded-For: a\r\n\r\n");
}

// An empty reason is replaced by the standard phrase for the code. A code with no phrase, such as
// 299, still gets the blank after it, so its line ends in "299 ".
TEST(HttpMessage, ResponseStartLineFallsBackToTheStandardPhrase) {
    struct row {
        int status;
        const char* reason;
        const char* expected;
    };
    const row rows[] = {
        {407, "", "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"},
        {200, "", "HTTP/1.1 200 OK\r\n\r\n"},
        {200, "Fine thanks", "HTTP/1.1 200 Fine thanks\r\n\r\n"},
        {505, "", "HTTP/1.1 505 HTTP Version not supported\r\n\r\n"},
        {299, "", "HTTP/1.1 299 \r\n\r\n"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(xstd::http::make_response(r.status, r.reason, 1, 1).serialize(), r.expected);
    }
}

TEST(HttpMessage, ReasonPhraseTableHoldsTheStandardCodesOnly) {
    int known = 0;
    // The scan starts at -1 so that negative codes are checked too. Exactly 40 codes have a
    // phrase, and the gaps at 306 and 418 have none.
    for (int status = -1; status < 1000; ++status) {
        if (!xstd::http_reason_phrase(status).empty()) ++known;
    }
    EXPECT_EQ(known, 40);
    EXPECT_EQ(xstd::http_reason_phrase(100), "Continue");
    EXPECT_EQ(xstd::http_reason_phrase(206), "Partial Content");
    EXPECT_EQ(xstd::http_reason_phrase(307), "Temporary Redirect");
    EXPECT_EQ(xstd::http_reason_phrase(417), "Expectation Failed");
    EXPECT_EQ(xstd::http_reason_phrase(306), "");
    EXPECT_EQ(xstd::http_reason_phrase(418), "");
}

TEST(HttpMessage, ParsesHeads) {
    struct row {
        const char* name;
        bool request;
        std::string input;
        std::string version, method, uri;
        int status;
        std::string reason;
        headers expected_headers;
    };
    // For a request, status stays 0 and reason stays empty; for a response, method and uri stay
    // empty. The rows also show that runs of blanks and tabs in the phrase collapse to one blank.
    // A value loses its outer blanks while a name keeps its inner blank. Lines may end with a bare
    // line feed. A repeated name keeps both values. Headers come back sorted, so E precedes X y.
    const row rows[] = {
        {"request", true, "GET /a?b=c HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1", "GET", "/a?b=c",
         0, "", {{"Host", "h"}}},
        {"session handshake request", true,
         "QORL / HTTP/1.0\r\nID: ab+c%2e1\r\nPort: 5\r\nQor-Compliant: yes\r\n\r\n", "HTTP/1.0",
         "QORL", "/", 0, "", {{"ID", "ab+c%2e1"}, {"Port", "5"}, {"Qor-Compliant", "yes"}}},
        {"response without phrase", false, "HTTP/1.0 200\r\n\r\n", "HTTP/1.0", "", "", 200, "", {}},
        {"phrase words joined by one blank", false, "HTTP/1.1  404   Not \t Found \r\n\r\n",
         "HTTP/1.1", "", "", 404, "Not Found", {}},
        {"lower-case name capitalised", false, "HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\n",
         "HTTP/1.1", "", "", 200, "OK", {{"Content-Length", "5"}}},
        {"upper-case name kept", false, "HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 5\r\n\r\n",
         "HTTP/1.1", "", "", 200, "OK", {{"CONTENT-LENGTH", "5"}}},
        {"lines ended by line feed only", false,
         "HTTP/1.1 407 Proxy Authentication Required\nProxy-Authenticate: Basic realm=\"r\"\n"
         "proxy-authenticate: NTLM\n\n",
         "HTTP/1.1", "", "", 407, "Proxy Authentication Required",
         {{"Proxy-Authenticate", "Basic realm=\"r\""}, {"Proxy-Authenticate", "NTLM"}}},
        {"value trimmed, name kept", false, "HTTP/1.1 200 OK\r\nX y:  a : b \t\r\nE:\r\n\r\n",
         "HTTP/1.1", "", "", 200, "OK", {{"E", ""}, {"X y", "a : b"}}},
        {"handshake answer", false, "HTTP/1.0 200 OK\r\nProtocol: QORMUX\r\n\r\n", "HTTP/1.0", "",
         "", 200, "OK", {{"Protocol", "QORMUX"}}},
    };
    for (const auto& r : rows) {
        auto message = parser(r.request);
        std::string body;
        // Each input ends with its empty line and has nothing after it, so push must report the
        // head complete and append no body bytes.
        ASSERT_TRUE(message.push(r.input, body)) << r.name;
        EXPECT_EQ(message.state(), xstd::http::state_complete) << r.name;
        EXPECT_EQ(body, "") << r.name;
        EXPECT_EQ(message.version(), r.version) << r.name;
        EXPECT_EQ(message.method(), r.method) << r.name;
        EXPECT_EQ(message.uri(), r.uri) << r.name;
        EXPECT_EQ(message.status(), r.status) << r.name;
        EXPECT_EQ(message.reason(), r.reason) << r.name;
        EXPECT_EQ(header_list(message), r.expected_headers) << r.name;
    }
}

TEST(HttpMessage, MalformedHeadsFailTheMessage) {
    struct row {
        const char* name;
        bool request;
        std::string input;
    };
    // Most of these inputs stop right after the faulty line, so the error must come as soon as
    // that line ends rather than at an empty line. A lone carriage return before CRLF is taken as
    // a fault, not as the end of the head.
    const row rows[] = {
        {"request line of two words", true, "GET /\r\n"},
        {"request line of four words", true, "GET / HTTP/1.1 extra\r\n"},
        {"empty request line", true, "\r\n"},
        {"response line of one word", false, "HTTP/1.1\r\n"},
        {"response code not a number", false, "HTTP/1.1 2x0 OK\r\n"},
        {"negative response code", false, "HTTP/1.1 -200 OK\r\n"},
        {"response code beyond int", false, "HTTP/1.1 99999999999 OK\r\n"},
        {"header line without colon", false, "HTTP/1.1 200 OK\r\nHost h\r\n\r\n"},
        {"carriage return only line", false, "HTTP/1.1 200 OK\r\n\r\r\n"},
    };
    for (const auto& r : rows) {
        auto message = parser(r.request);
        std::string body;
        try {
            message.push(r.input, body);
            ADD_FAILURE() << r.name << ": no error";
        } catch (const xstd::exception& e) {
            expect_parse_error(e);
        }
        // The state is checked outside the try block, so it is verified even when no exception was
        // thrown.
        EXPECT_EQ(message.state(), xstd::http::state_failed) << r.name;
    }
}

TEST(HttpMessage, PushingIntoAFailedMessageFailsAgain) {
    auto message = parser(false);
    std::string body;
    // A status line whose code is not a number fails the message first.
    EXPECT_THROW(message.push("HTTP/1.1 OK fine\r\n", body), xstd::exception);
    try {
        // Once the message has failed, even a valid, complete head is refused, and its body bytes
        // never reach body.
        message.push("HTTP/1.1 200 OK\r\n\r\nbody", body);
        ADD_FAILURE() << "a failed message took more bytes";
    } catch (const xstd::exception& e) {
        expect_parse_error(e);
    }
    EXPECT_EQ(message.state(), xstd::http::state_failed);
    EXPECT_EQ(body, "");
}

TEST(HttpMessage, BytesAfterTheHeadGoToTheBody) {
    auto message = parser(false);
    // body starts non-empty to show that push appends to it rather than replacing it.
    std::string body = "kept:";
    // The header name is cut mid-word across two pushes. push returns false and the state stays
    // state_header_lines until the empty line arrives.
    EXPECT_FALSE(message.push("HTTP/1.1 200 OK\r\nContent-Len", body));
    EXPECT_EQ(message.state(), xstd::http::state_header_lines);
    EXPECT_FALSE(message.push("gth: 9\r\n", body));
    // The empty line completes the head. The CRLF CRLF after "first" is body data and is not read
    // as another head.
    EXPECT_TRUE(message.push("\r\nfirst\r\n\r\n", body));
    EXPECT_EQ(body, "kept:first\r\n\r\n");
    // After completion every push returns true and appends its bytes, and an empty push changes
    // nothing.
    EXPECT_TRUE(message.push("more", body));
    EXPECT_TRUE(message.push("", body));
    EXPECT_EQ(body, "kept:first\r\n\r\nmore");
    EXPECT_EQ(message.get("Content-Length"), "9");
}

// The inputs cover a request with a body, bare line-feed endings, a header line without a colon
// that fails, and a head that never ends. So the results must match for success, failure and
// waiting alike.
TEST(HttpMessage, ChunkedPushesGiveTheSameResultAsOnePush) {
    const std::pair<bool, std::string> inputs[] = {
        {true, "POST /t HTTP/1.1\r\nHost: h\r\ncontent-length: 4\r\nHost: g\r\n\r\nbody\r\n\r\nx"},
        {false, "HTTP/1.1 407 Proxy Authentication Required\nProxy-Authenticate: NTLM\n\nrest"},
        {false, "HTTP/1.1 200 OK\r\nHost h\r\n\r\n"},
        {false, "HTTP/1.1 200 OK\r\nUnfinished: head"},
    };
    // The seed is fixed so that the random chunk sizes, each from 1 to 9 bytes in cycles of 8, are
    // the same on every run.
    std::mt19937 random(12345);
    for (const auto& [request, input] : inputs) {
        const auto whole = parse_in_chunks(request, input, {});
        // Feeding byte by byte cuts apart every line ending and the end of the head.
        expect_same(whole, parse_in_chunks(request, input, {1}), input + " byte by byte");
        for (int round = 0; round < 20; ++round) {
            std::vector<std::size_t> sizes;
            for (int i = 0; i < 8; ++i) sizes.push_back(1 + random() % 9);
            expect_same(whole, parse_in_chunks(request, input, sizes), input + " in chunks");
        }
    }
}

// A parsed head written back gets CRLF endings, the standard phrase for 407, capitalised and
// sorted names, and values without the blanks after the colon.
TEST(HttpMessage, ParsedHeadSerialisesInNormalForm) {
    auto message = parser(false);
    std::string body;
    const std::string head =
        "HTTP/1.0 407\nproxy-authenticate:Basic realm=\"x\"\nconnection:  close\n\n";
    ASSERT_TRUE(message.push(head, body));
    EXPECT_EQ(message.serialize(),
              "HTTP/1.0 407 Proxy Authentication Required\r\n"
              "Connection: close\r\n"
              "Proxy-Authenticate: Basic realm=\"x\"\r\n"
              "\r\n");
}

TEST(HttpMessage, HeadSizeIsBounded) {
    constexpr std::size_t limit = mirn::http_text::max_head_size;
    const std::string start = "HTTP/1.1 200 OK\r\n";
    const std::string end = "\r\n";
    // Builds a complete head of exactly size bytes: the 20-byte prefix "HTTP/1.1 200 OK\r\nX: ",
    // then size minus 24 letters v, then two CRLFs, which sum to size.
    auto head_of_size = [&](std::size_t size) {
        const std::string prefix = start + "X: ";
        return prefix + std::string(size - prefix.size() - 2 - end.size(), 'v') + "\r\n" + end;
    };
    ASSERT_EQ(head_of_size(limit).size(), limit);
    // The first row shows that the limit counts only the head: body bytes of three times the limit
    // after a head of exactly the limit still parse. One more byte in the head, or a header line
    // that never ends, fails.
    const struct {
        std::string input;
        bool fails;
    } rows[] = {
        {head_of_size(limit) + std::string(3 * limit, 'b'), false},
        {head_of_size(limit + 1), true},
        {start + std::string(limit, 'x'), true},  // a header line that never ends
    };
    for (const auto& r : rows) {
        // Each row is pushed whole and in 1000-byte pieces, so the limit holds however the head is
        // split.
        for (const std::vector<std::size_t>& sizes : {std::vector<std::size_t>{}, {1000}}) {
            const auto result = parse_in_chunks(false, r.input, sizes);
            EXPECT_EQ(result.failed, r.fails) << r.input.size();
            EXPECT_EQ(result.message.state(),
                      r.fails ? xstd::http::state_failed : xstd::http::state_complete);
        }
    }
    // Unfinished heads up to the limit wait for more.
    auto message = parser(false);
    std::string body;
    // An unfinished head that fills exactly limit bytes is still pending. One more byte without
    // the empty line takes it past the limit and throws.
    EXPECT_FALSE(message.push(start + std::string(limit - start.size(), 'x'), body));
    EXPECT_THROW(message.push("x", body), xstd::exception);
}

TEST(HttpMessage, HeaderAccess) {
    auto message = xstd::http::make_request("GET", "/", 1, 1);
    message.add("B", "1");
    message.add("A", "0");
    message.add("B", "2");
    message.add("Bb", "3");
    // get returns the first value added under a name, here 1 rather than 2, and an absent name
    // gives an empty string.
    EXPECT_EQ(message.get("B"), "1");
    EXPECT_EQ(message.get("b"), "1");  // names in any letter case
    // bB finds Bb and not B, so the lookup ignores case but compares whole names.
    EXPECT_EQ(message.get("bB"), "3");
    EXPECT_EQ(message.get("C"), "");
    // remove drops every value of B but leaves Bb alone.
    message.remove("B");
    EXPECT_EQ(header_list(message), (headers{{"A", "0"}, {"Bb", "3"}}));
    // A removed name can be added again, and get then yields the new value.
    message.add("B", "4");
    EXPECT_EQ(message.get("B"), "4");
}

}  // namespace
