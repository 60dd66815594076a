/*
 * Tests mirn::http_resp, which parses one response head from a string when it is constructed. It
 * exposes the status split into class and detail, the version numbers, the reason, a name-to-value
 * header map, and the bytes after the head. Faults throw mirn::http_invalid_e, which names the
 * step that rejected the input. The static complete check tells whether a buffer already holds a
 * full head, and both it and the constructor are bounded by mirn::http_text::max_head_size.
 */
#include "rpt/http_response_head.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "rpt/http_text.h"

namespace {

using header_map = std::map<std::string, std::string>;

TEST(HttpResp, ParsesResponseHeads) {
    struct row {
        std::string input;
        int status_class, status_detail;
        std::string reason;
        int major, minor;
        header_map headers;
        std::string rest;
    };
    // status_class is the hundreds digit and status_detail the rest, so 407 gives 4 and 7. Names
    // are normalised to capitalised words, even CONTENT-LENGTH. Blanks around the name and the
    // value are trimmed, and a later duplicate name overwrites the earlier value. Multi-digit
    // versions such as 12.34 parse.
    const row rows[] = {
        {"HTTP/1.0 200\r\n\r\n", 2, 0, "", 1, 0, {}, ""},
        {"HTTP/1.0 200 OK\r\nProtocol: QORMUX\r\n\r\n\x01\x02rest\r\n\r\n", 2, 0, "OK", 1, 0,
         {{"Protocol", "QORMUX"}}, "\x01\x02rest\r\n\r\n"},
        {"HTTP/1.1  407  Proxy   Authentication Required\r\n\r\n", 4, 7,
         "Proxy Authentication Required", 1, 1, {}, ""},
        {"HTTP/12.34 302 Found\r\nlocation: relay2\r\nCONTENT-LENGTH: 0\r\n\r\n", 3, 2, "Found", 12,
         34, {{"Content-Length", "0"}, {"Location", "relay2"}}, ""},
        {"HTTP/1.0 200 OK\r\n x-a-b \t:\t v : w \r\nX-A-B: later\r\nEmpty:\r\n\r\nx", 2, 0, "OK", 1,
         0, {{"Empty", ""}, {"X-A-B", "later"}}, "x"},
        // Without an empty line every following line is a header line.
        {"HTTP/1.0 200 OK\r\nA: 1\r\nB: 2", 2, 0, "OK", 1, 0, {{"A", "1"}, {"B", "2"}}, ""},
        {"HTTP/1.0 200 OK", 2, 0, "OK", 1, 0, {}, ""},
        {"HTTP/1.0 000\r\n\r\n", 0, 0, "", 1, 0, {}, ""},
    };
    // Each row checks every field, including rest, which must hold the exact bytes after the empty
    // line, binary or not.
    for (const auto& r : rows) {
        const mirn::http_resp response(r.input);
        EXPECT_EQ(response.status_class(), r.status_class) << r.input;
        EXPECT_EQ(response.status_detail(), r.status_detail) << r.input;
        EXPECT_EQ(response.reason(), r.reason) << r.input;
        EXPECT_EQ(response.major(), r.major) << r.input;
        EXPECT_EQ(response.minor(), r.minor) << r.input;
        EXPECT_EQ(response.headers(), r.headers) << r.input;
        EXPECT_EQ(response.rest(), r.rest) << r.input;
    }
}

TEST(HttpResp, HeaderLookUpNormalisesTheName) {
    const mirn::http_resp response("HTTP/1.0 200 OK\r\nPROTOCOL: QORMUX\r\n\r\n");
    // The lookup normalises the asked name the same way as the stored ones, so lower and mixed
    // case both find the value. A missing name gives an empty string.
    EXPECT_EQ(response.header("protocol"), "QORMUX");
    EXPECT_EQ(response.header("Protocol"), "QORMUX");
    EXPECT_EQ(response.header("Location"), "");
}

TEST(HttpResp, MalformedHeadsAreInvalid) {
    struct row {
        std::string input;
        const char* function;
    };
    // The constructor rejects an empty input, a missing or non-numeric code, a negative code and
    // one beyond int. get_ver rejects any version that is not HTTP/digits.digits with values that
    // fit. parse_header rejects a header line without a colon.
    const row rows[] = {
        {"", "mirn::http_resp::http_resp"},
        {"HTTP/1.0\r\n\r\n", "mirn::http_resp::http_resp"},
        {"HTTP/1.0 abc OK\r\n\r\n", "mirn::http_resp::http_resp"},
        {"HTTP/1.0 -200 OK\r\n\r\n", "mirn::http_resp::http_resp"},
        {"HTTP/1.0 99999999999 OK\r\n\r\n", "mirn::http_resp::http_resp"},
        {"HTTP/1 200 OK\r\n\r\n", "mirn::http_resp::get_ver"},
        {"HTTPS/1.0 200 OK\r\n\r\n", "mirn::http_resp::get_ver"},
        {"http/1.0 200 OK\r\n\r\n", "mirn::http_resp::get_ver"},
        {"HTTP/1.0.1 200 OK\r\n\r\n", "mirn::http_resp::get_ver"},
        {"HTTP/1.x 200 OK\r\n\r\n", "mirn::http_resp::get_ver"},
        {"HTTP/.0 200 OK\r\n\r\n", "mirn::http_resp::get_ver"},
        {"HTTP/1.99999999999 200 OK\r\n\r\n", "mirn::http_resp::get_ver"},
        {"HTTP/1.0 200 OK\r\nProtocol QORMUX\r\n\r\n", "mirn::http_resp::parse_header"},
    };
    for (const auto& r : rows) {
        try {
            mirn::http_resp response(r.input);
            ADD_FAILURE() << r.input << ": no error";
        } catch (const mirn::http_invalid_e& e) {
            // Every fault shares code 20006 and the description text, so only where() tells the
            // steps apart.
            EXPECT_EQ(e.code(), 20006);
            EXPECT_EQ(e.where(), r.function) << r.input;
            EXPECT_NE(e.description().find("'invalid HTTP request/response'"), std::string::npos)
                << e.description();
        }
    }
}

TEST(HttpResp, CompletenessTestFindsTheEmptyLine) {
    EXPECT_FALSE(mirn::http_resp::complete(""));
    EXPECT_FALSE(mirn::http_resp::complete("HTTP/1.0 200 OK\r\nProtocol: QORMUX\r\n"));
    // Here only CRLF CRLF marks the end; two bare line feeds do not, unlike with xstd::http push.
    EXPECT_FALSE(mirn::http_resp::complete("HTTP/1.0 200 OK\n\n"));
    EXPECT_TRUE(mirn::http_resp::complete("HTTP/1.0 200 OK\r\n\r\n"));
    EXPECT_TRUE(mirn::http_resp::complete("HTTP/1.0 200 OK\r\nA: b\r\n\r\nframes"));
}

TEST(HttpResp, HeadSizeIsBounded) {
    constexpr std::size_t limit = mirn::http_text::max_head_size;
    const std::string start = "HTTP/1.0 200 OK\r\nX: ";
    auto head_of_size = [&](std::size_t size) {
        // The 20-byte start, plus size minus 24 letters v, plus CRLF CRLF, makes exactly size
        // bytes.
        return start + std::string(size - start.size() - 4, 'v') + "\r\n\r\n";
    };
    const std::string largest = head_of_size(limit);
    const std::string long_rest(4 * limit, 'r');
    // The bound applies to the head only: bytes after a head of exactly the limit, even four times
    // the limit, are kept whole in rest.
    EXPECT_TRUE(mirn::http_resp::complete(largest + long_rest));
    EXPECT_EQ(mirn::http_resp(largest + long_rest).rest(), long_rest);
    // The header value keeps all limit minus 24 letters.
    EXPECT_EQ(mirn::http_resp(largest).header("X").size(), limit - start.size() - 4);

    EXPECT_THROW(mirn::http_resp::complete(head_of_size(limit + 1)), mirn::http_invalid_e);
    EXPECT_THROW(mirn::http_resp{head_of_size(limit + 1)}, mirn::http_invalid_e);
    // A head that has not ended within the limit can no longer end in time.
    const std::string unfinished = start + std::string(limit - start.size() - 1, 'v');
    // unfinished is limit minus 1 bytes with no empty line, so it is still pending. At limit bytes
    // without the end, complete throws, and the constructor throws at limit plus 1.
    EXPECT_FALSE(mirn::http_resp::complete(unfinished));
    EXPECT_THROW(mirn::http_resp::complete(unfinished + "v"), mirn::http_invalid_e);
    EXPECT_THROW(mirn::http_resp{unfinished + "vv"}, mirn::http_invalid_e);
}

}  // namespace
