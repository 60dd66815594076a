// The session handshake: the request bytes, the answer and what follows it,
// the verdict on the answer, and every way the handshake can fail.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "core/object.h"
#include "rpt/form_encoding.h"
#include "rpt/session_handshake.h"
#include "rpt/session_request.h"
#include "rpt/session_verdict.h"
#include "tests/rpt/recording_transport.h"

namespace {

using transport_test::recording_sink;
using transport_test::recording_transport;

// form_encode(MD5("secretx")): the digest bytes ac 2b 10 d9 87 1b 8f e9 d0 86 b7 65 22 79 ff 79.
constexpr const char* secret_digest = "%ac%2b%10%d9%87%1b%8f%e9%d0%86%b7e%22y%ffy";

// A session started on a recording transport whose sink it is.
struct started_session {
    // Collects the chunks, breaks and readies the session passes up.
    mirn::object<recording_sink> sink{new recording_sink};
    mirn::object<recording_transport> lower{new recording_transport};
    mirn::object<rptSession> session;

    // The session becomes the transport's sink before start, so the request is always the first
    // entry of lower->sent().
    explicit started_session(int port = 4711, const std::string& id = "", const std::string& key = "",
                             bool always_send_port = false)
        : session(new rptSession(sink, always_send_port)) {
        lower->set_sink(session);
        session->start(port, id, key, lower);
    }
    ~started_session() { session->close(); }

    // What went out after the request.
    std::vector<std::string> sent_after_request() const {
        // Skips the first entry, which is the request written by start.
        const auto sent = lower->sent();
        return std::vector<std::string>(sent.begin() + 1, sent.end());
    }
};

// Returns 0 when an answer arrives within `seconds`; otherwise returns the mirn::exception's code.
// Other exceptions pass through.
int error_code_of_wait(rptSession& session, unsigned seconds) {
    try {
        session.wait_for_response(seconds);
    } catch (const mirn::exception& e) {
        return e.code();
    }
    return 0;
}

// Space becomes '+', and every other byte outside letters, digits and '_' becomes %xx in lower
// case, including '%' itself (%25) and bytes above 0x7f.
TEST(FormEncoding, CopiesLettersDigitsUnderscoreAndEscapesTheRest) {
    EXPECT_EQ(mirn::form_encode("ab c.1"), "ab+c%2e1");
    EXPECT_EQ(mirn::form_encode("AZaz09_"), "AZaz09_");
    EXPECT_EQ(mirn::form_encode(std::string("\x00\x7f\x80\xff-+%", 7)), "%00%7f%80%ff%2d%2b%25");
    EXPECT_EQ(mirn::form_encode(""), "");
}

struct request_case {
    const char* name;
    int port;
    const char* id;
    const char* key;
    bool always_send_port;
    std::string expected;
};

// Each case checks the bytes a started session wrote and session_request's output, so the two must
// agree. ID and Key appear only when both are set, and Port is then left out unless
// always_send_port is set. A port of -1 is written as it is.
TEST(SessionRequest, IsByteExact) {
    const std::string first = "QORL / HTTP/1.0\r\n";
    const std::string last = "Qor-Compliant: yes\r\n\r\n";
    const std::string id_and_key =
        "ID: ab+c%2e1\r\nKey: " + std::string(secret_digest) + "\r\n";
    const std::vector<request_case> cases = {
        {"port only", 1234, "", "", false, first + "Port: 1234\r\n" + last},
        {"id without key", 77, "ab c.1", "", false, first + "Port: 77\r\n" + last},
        {"key without id", 78, "", "secret", false, first + "Port: 78\r\n" + last},
        {"id and key", 1234, "ab c.1", "secret", false, first + id_and_key + last},
        {"id, key and port", 1234, "ab c.1", "secret", true,
         first + id_and_key + "Port: 1234\r\n" + last},
        {"no session number", -1, "", "", true, first + "Port: -1\r\n" + last},
        {"key with bytes to escape", 0, "7:42", "k3y with space!", false,
         first + "ID: 7%3a42\r\nKey: %8b%ad%29%0b%cc%04%bd%f0%3d%2c%a7n%f5X%0e%95\r\n" + last},
    };
    for (const auto& c : cases) {
        started_session s(c.port, c.id, c.key, c.always_send_port);
        EXPECT_EQ(s.lower->sent(), std::vector<std::string>{c.expected}) << c.name;
        EXPECT_EQ(mirn::session_request(c.port, c.id, c.key, c.always_send_port), c.expected)
            << c.name;
    }
}

// Checks the encoded digest and that the plain key text never appears in the request.
TEST(SessionRequest, DigestIsOfTheKeyWithAnXAppended) {
    EXPECT_EQ(mirn::form_encode(mirn::session_key_digest("secret")), secret_digest);
    const std::string request = mirn::session_request(1, "id", "secret", false);
    EXPECT_EQ(request.find("secret"), std::string::npos) << "the key itself never leaves";
}

// Bytes after the blank line go to the sink as their own chunk, not into rest(), and response_text
// holds only the head. After the answer, data passes straight through both ways.
TEST(SessionHandshake, AnswerWithFollowingBytesInOneChunk) {
    started_session s;
    s.lower->deliver("HTTP/1.0 200 OK\r\nServer: relay\r\n\r\nfirst bytes");
    const mirn::http_resp response = s.session->wait_for_response(10);
    EXPECT_EQ(response.status_class(), 2);
    EXPECT_EQ(response.header("Server"), "relay");
    EXPECT_TRUE(response.rest().empty());
    EXPECT_EQ(s.session->response_text(), "HTTP/1.0 200 OK\r\nServer: relay\r\n\r\n");
    EXPECT_EQ(s.sink->chunks(), std::vector<std::string>{"first bytes"});

    s.lower->deliver("more");
    s.session->send("up");
    EXPECT_EQ(s.sink->chunks(), (std::vector<std::string>{"first bytes", "more"}));
    EXPECT_EQ(s.sent_after_request(), std::vector<std::string>{"up"});
}

// Nothing follows the head, so the sink gets no chunk at all.
TEST(SessionHandshake, AnswerArrivingByteByByte) {
    started_session s;
    const std::string answer = "HTTP/1.1 204 No Content\r\nX-A: 1\r\n\r\n";
    for (char c : answer) s.lower->deliver(std::string(1, c));
    EXPECT_EQ(s.session->wait_for_response(10).status_class(), 2);
    EXPECT_TRUE(s.sink->chunks().empty()) << "no empty chunk is passed on";
}

// Sends before the answer are buffered and leave as one write when it arrives, so the sent entries
// are the request, "onetwo", then "three".
TEST(SessionHandshake, DataSentBeforeTheAnswerLeavesAfterItInOneWrite) {
    started_session s;
    s.session->send("one");
    s.session->send("two");
    EXPECT_EQ(s.lower->sent().size(), 1u) << "only the request before the answer";
    s.lower->deliver("HTTP/1.0 200 OK\r\n\r\n");
    s.session->send("three");
    EXPECT_EQ(s.sent_after_request(), (std::vector<std::string>{"onetwo", "three"}));
}

// Data sent even before start is held until the answer.
TEST(SessionHandshake, DataSentBeforeStartLeavesAfterTheAnswer) {
    mirn::object<recording_sink> sink(new recording_sink);
    mirn::object<recording_transport> lower(new recording_transport);
    mirn::object<rptSession> session(new rptSession(sink, false));
    lower->set_sink(session);
    session->send("early");
    session->start(5, "", "", lower);
    lower->deliver("HTTP/1.0 200 OK\r\n\r\n");
    EXPECT_EQ(lower->sent().back(), "early");
    session->close();
}

struct verdict_case {
    const char* answer;
    mirn::session_verdict::outcome outcome;
    const char* location;
};

// A 2xx answer joins and any other status is refused. A Location header, matched without case and
// trimmed, redirects even on 200, while a 302 without it is refused.
TEST(SessionHandshake, VerdictOnTheAnswer) {
    using outcome = mirn::session_verdict::outcome;
    const std::vector<verdict_case> cases = {
        {"HTTP/1.0 200 OK\r\n\r\n", outcome::joined, ""},
        {"HTTP/1.0 299 Fine\r\n\r\n", outcome::joined, ""},
        {"HTTP/1.0 404 Not Found\r\n\r\n", outcome::refused, ""},
        {"HTTP/1.0 500 Server Error\r\n\r\n", outcome::refused, ""},
        {"HTTP/1.0 302 Found\r\n\r\n", outcome::refused, ""},
        {"HTTP/1.0 302 Found\r\nLocation: relay2.example:443\r\n\r\n", outcome::redirected,
         "relay2.example:443"},
        {"HTTP/1.0 200 OK\r\nlocation:  10.0.0.2:80 \r\n\r\n", outcome::redirected, "10.0.0.2:80"},
    };
    for (const auto& c : cases) {
        started_session s;
        s.lower->deliver(c.answer);
        const auto verdict = mirn::judge_session_response(s.session->wait_for_response(10));
        EXPECT_EQ(verdict.result, c.outcome) << c.answer;
        EXPECT_EQ(verdict.location, c.location) << c.answer;
        EXPECT_FALSE(s.lower->closed()) << "judging is the caller's; the stream stays open";
    }
}

// Each damaged head closes the transport, reports broken once, makes wait fail with 20005 and
// makes send throw. The last case is a head longer than 64 KiB without an end.
TEST(SessionHandshake, DamagedAnswersCloseTheSession) {
    const std::vector<std::string> answers = {
        "garbage\r\n\r\n",
        "HTTP/1.0 abc Bad\r\n\r\n",
        "HTTP/1.0 200 OK\r\nno colon here\r\n\r\n",
        "FTP/1.0 200 OK\r\n\r\n",
        std::string(70 * 1024, 'a'),  // a head that never ends is cut at 64 KiB
    };
    for (const auto& answer : answers) {
        started_session s;
        s.lower->deliver(answer);
        EXPECT_TRUE(s.lower->closed()) << answer.substr(0, 40);
        EXPECT_EQ(s.sink->broken_calls(), 1) << answer.substr(0, 40);
        EXPECT_EQ(error_code_of_wait(*s.session, 10), 20005) << answer.substr(0, 40);
        EXPECT_THROW(s.session->send("x"), mirn::exception);
    }
}

// A timeout leaves the transport open, and a wait of 0 returns an answer that has already arrived.
TEST(SessionHandshake, SilentPeerTimesOutAndTheSessionStaysOpen) {
    started_session s;
    EXPECT_EQ(error_code_of_wait(*s.session, 1), 20005);
    EXPECT_FALSE(s.lower->closed());
    EXPECT_EQ(s.sink->broken_calls(), 0);
    // A late answer is still taken.
    s.lower->deliver("HTTP/1.0 200 OK\r\n\r\n");
    EXPECT_EQ(s.session->wait_for_response(0).status_class(), 2);
}

TEST(SessionHandshake, TimeOutNamesTheWaitingFunction) {
    started_session s;
    try {
        s.session->wait_for_response(0);
        FAIL() << "no answer came";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.where(), "mirn::rptSession::wait_for_response");
    }
}

// A wait of 600 seconds must return early with 20005 once the breaker thread reports broken after
// 50 ms.
TEST(SessionHandshake, WaiterWakesWhenTheStreamBreaks) {
    started_session s;
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s.lower->deliver_broken();
    });
    EXPECT_EQ(error_code_of_wait(*s.session, 600), 20005);
    breaker.join();
    EXPECT_EQ(s.sink->broken_calls(), 1);
    EXPECT_TRUE(s.lower->closed());
}

TEST(SessionHandshake, WaiterGetsAnAnswerDeliveredByAnotherThread) {
    started_session s;
    std::thread peer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s.lower->deliver("HTTP/1.0 200 OK\r\n\r\n");
    });
    EXPECT_EQ(s.session->wait_for_response(600).status_class(), 2);
    peer.join();
}

// A sink that throws on receive closes the transport and hears broken once.
TEST(SessionHandshake, FailingUpperLayerClosesTheSession) {
    started_session s;
    s.lower->deliver("HTTP/1.0 200 OK\r\n\r\n");
    s.sink->throw_on_receive();
    s.lower->deliver("data");
    EXPECT_TRUE(s.lower->closed());
    EXPECT_EQ(s.sink->broken_calls(), 1);
}

// A failing send during start closes the transport, reports broken and throws. A second start with
// a null transport throws too.
TEST(SessionHandshake, StartOnAFailingTransportClosesAndThrows) {
    mirn::object<recording_sink> sink(new recording_sink);
    mirn::object<recording_transport> lower(new recording_transport);
    lower->fail_sends(true);
    mirn::object<rptSession> session(new rptSession(sink, false));
    EXPECT_THROW(session->start(1, "", "", lower), mirn::exception);
    EXPECT_TRUE(lower->closed());
    EXPECT_EQ(sink->broken_calls(), 1);
    EXPECT_THROW(session->start(1, "", "", mirn::object<rptTransport>()), mirn::exception);
}

TEST(SessionHandshake, StartWithoutTransportThrows) {
    mirn::object<recording_sink> sink(new recording_sink);
    mirn::object<rptSession> session(new rptSession(sink, false));
    EXPECT_THROW(session->start(1, "", "", mirn::object<rptTransport>()), mirn::exception);
    EXPECT_EQ(sink->broken_calls(), 1);
}

// The sink is fixed at construction, and set_sink throws with code 20005.
TEST(SessionHandshake, SinkCannotBeReplaced) {
    started_session s;
    try {
        s.session->set_sink(mirn::object<rptTransportSink>(new recording_sink));
        FAIL() << "set_sink must throw";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20005);
        EXPECT_EQ(e.where(), "mirn::rptSession::set_sink");
    }
}

// The second close does nothing. received() after close is dropped, and send throws.
TEST(SessionHandshake, CloseTwiceReportsBrokenOnceAndEventsAfterCloseAreDropped) {
    started_session s;
    s.lower->deliver("HTTP/1.0 200 OK\r\n\r\n");
    s.session->close();
    s.session->close();
    EXPECT_EQ(s.sink->broken_calls(), 1);
    EXPECT_EQ(s.lower->close_calls(), 1);
    s.session->received("late");
    EXPECT_TRUE(s.sink->chunks().empty());
    EXPECT_THROW(s.session->send("x"), mirn::exception);
}

// A ready from the transport reaches the sink exactly once.
TEST(SessionHandshake, ReadyIsPassedUp) {
    started_session s;
    s.lower->deliver_ready();
    EXPECT_EQ(s.sink->ready_calls(), 1);
}

}  // namespace
