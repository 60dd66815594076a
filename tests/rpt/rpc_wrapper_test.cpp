// rpcWrapper over an in-memory transport: message layout, call numbers,
// answers, incoming calls, breaks, time-outs and damaged messages.
#include "rpt/rpc_wrapper.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "core/exception.h"
#include "mux_test_support.h"
#include "socket_test_support.h"

namespace {

using mux_test::log_capture;
using mux_test::memory_transport;
using mux_test::rpc_recorder;
using strings = std::vector<std::string>;

// Members are built in declaration order: lower, then sink, then rpc. The constructor then makes
// rpc the sink of lower, so bytes delivered on lower reach the wrapper. rpc runs in manual event
// mode, so incoming calls are handled only when a test drains handlers().
struct rpc_fixture {
    rpc_fixture() {
        lower->set_sink(rpc);
    }
    // Breaking the lower transport on teardown fails any call still waiting, as the break test
    // shows.
    ~rpc_fixture() { lower->fail(); }

    // Starts a call of `request`; returns once its message has been sent.
    std::future<std::string> start_call(const std::string& request, int timeout_seconds = 0) {
        // The wait below returns only once this call's request has been sent, so an answer
        // delivered afterwards finds the call waiting.
        const std::size_t before = lower->sent().size();
        auto result = std::async(std::launch::async, [this, request, timeout_seconds] {
            return rpc->call(request, nullptr, timeout_seconds);
        });
        EXPECT_TRUE(socket_test::eventually([&] { return lower->sent().size() > before; }));
        return result;
    }
    // One call answered with `answer_body`; returns its result.
    std::string answered_call(const std::string& request, const std::string& answer_body) {
        auto result = start_call(request);
        const std::string sent = lower->sent().back();
        // The call number is the text before the first line feed, for example "7" from "7\nr". The
        // answer names it after "result ".
        const std::string number = sent.substr(0, sent.find('\n'));
        lower->deliver("result " + number + "\n" + answer_body);
        return result.get();
    }
    // The error code `pending` ends with.
    static int error_code(std::future<std::string>& pending) {
        try {
            pending.get();
        } catch (const mirn::exception& e) {
            return e.code();
        }
        // 0 means the call completed with a result. Exceptions other than mirn::exception
        // propagate.
        return 0;
    }

    mirn::object<memory_transport> lower{new memory_transport};
    mirn::object<rpc_recorder> sink{new rpc_recorder};
    mirn::object<rpcWrapper> rpc{new rpcWrapper(lower, sink, event_queue::mode::manual)};
};

TEST(rpc_wrapper, numbers_calls_from_one_and_lays_out_calls_and_answers) {
    rpc_fixture f;
    int number = 0;
    auto first = std::async(std::launch::async, [&] { return f.rpc->call("abc", &number); });
    ASSERT_TRUE(socket_test::eventually([&] { return !f.lower->sent().empty(); }));
    // Calls are numbered from 1 and laid out as the number, a line feed and the request bytes
    // unchanged.
    EXPECT_EQ(f.lower->sent().back(), "1\nabc");
    f.lower->deliver("result 1\nxy");
    EXPECT_EQ(first.get(), "xy");
    EXPECT_EQ(number, 1);

    // Calls 2 to 6 are answered here, so the next call takes number 7.
    for (int i = 2; i < 7; ++i) f.answered_call("r", "");
    EXPECT_EQ(f.answered_call("\x01\x02\x03", "ok"), "ok");
    EXPECT_EQ(f.lower->sent().back(), "7\n\x01\x02\x03");
    EXPECT_EQ(f.rpc->waiting_calls(), 0u);
}

TEST(rpc_wrapper, an_answer_without_body_completes_its_call_with_an_empty_result) {
    rpc_fixture f;
    // Calls 1 to 11, so the next number has two digits.
    for (int i = 1; i < 12; ++i) f.answered_call("r", "x");
    auto twelfth = f.start_call("r");
    EXPECT_EQ(f.lower->sent().back(), "12\nr");
    // Nothing after the line feed completes the call with an empty string.
    f.lower->deliver("result 12\n");
    EXPECT_EQ(twelfth.get(), "");
}

TEST(rpc_wrapper, answers_incoming_calls_through_the_sink) {
    rpc_fixture f;
    // A message that starts with a bare number is a call from the peer. It is answered with
    // "result" and the same number only once the handler queue is drained.
    f.lower->deliver("9\nabc");
    f.rpc->handlers()->drain();
    EXPECT_EQ(f.lower->sent(), strings{"result 9\necho:abc"});

    // The default sink does not implement anything.
    mirn::object<memory_transport> lower(new memory_transport);
    // With no sink given, the wrapper answers each incoming call with the error text checked
    // below.
    mirn::object<rpcWrapper> plain(new rpcWrapper(lower, {}, event_queue::mode::manual));
    lower->set_sink(plain);
    lower->deliver("5\n\x07");
    plain->handlers()->drain();
    EXPECT_EQ(lower->sent(), strings{"result 5\nerror function not implemented"});
    // Breaks the link, as the fixture's destructor does.
    lower->fail();
}

TEST(rpc_wrapper, a_break_fails_every_waiting_call_and_later_calls_until_reset) {
    rpc_fixture f;
    std::vector<std::future<std::string>> waiting;
    for (int i = 0; i < 3; ++i) waiting.push_back(f.start_call("w"));
    // One break fails all three waiting calls with the same code and tells the sink once.
    f.lower->fail();
    for (auto& call : waiting) EXPECT_EQ(rpc_fixture::error_code(call), 22015);
    EXPECT_EQ(f.sink->broken_count(), 1);
    EXPECT_TRUE(f.rpc->is_broken());
    EXPECT_THROW(f.rpc->call("later"), mirn::exception);
    EXPECT_THROW(f.rpc->keep_alive(), mirn::exception);
    // Only reset clears the broken state; until then both call and keep_alive throw.
    f.rpc->reset();
    EXPECT_FALSE(f.rpc->is_broken());
}

TEST(rpc_wrapper, a_time_out_fails_the_call_and_its_late_answer_is_unexpected) {
    rpc_fixture f;
    // A one-second time-out, with no answer delivered.
    auto pending = f.start_call("slow", 1);
    try {
        pending.get();
        FAIL() << "no time-out";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20005);
        EXPECT_EQ(e.where(), "mirn::rpcWrapper::call");
    }
    // The timed-out call is no longer waiting. Its answer below is reported to the sink as
    // unexpected, with its number, and does not break the link.
    EXPECT_EQ(f.rpc->waiting_calls(), 0u);
    f.lower->deliver("result 1\nlate");
    EXPECT_EQ(f.sink->unexpected(), std::vector<int>{1});
    EXPECT_FALSE(f.rpc->is_broken());
}

TEST(rpc_wrapper, keep_alives_are_answers_to_call_zero) {
    rpc_fixture f;
    // A keep-alive goes out as an answer to call 0 with an empty body.
    f.rpc->keep_alive();
    EXPECT_EQ(f.lower->sent(), strings{"result 0\n"});
    // The peer's own keep-alive, and an answer for a call nobody made.
    f.lower->deliver("result 0\n");
    f.lower->deliver("result 44\nstray");
    f.lower->deliver("result x\n");
    // All three are reported as unexpected. The answer whose number is not digits is reported as
    // 0, and none of them breaks or closes the link.
    EXPECT_EQ(f.sink->unexpected(), (std::vector<int>{0, 44, 0}));
    EXPECT_FALSE(f.rpc->is_broken());
    EXPECT_EQ(f.lower->closes(), 0);
}

TEST(rpc_wrapper, a_damaged_message_closes_the_link_with_a_log_line) {
    // An empty message, one without a line feed, and two whose number before the line feed is
    // empty or blank.
    const strings damaged{"", "no line feed", "\nbody", "   \nbody"};
    for (const auto& message : damaged) {
        SCOPED_TRACE(message);
        // Each message gets its own log capture and fixture, so closes and broken counts start
        // from zero.
        log_capture log;
        rpc_fixture f;
        auto pending = f.start_call("w");
        f.lower->deliver(message);
        EXPECT_EQ(f.lower->closes(), 1);
        EXPECT_EQ(rpc_fixture::error_code(pending), 22015);
        EXPECT_EQ(f.sink->broken_count(), 1);
        EXPECT_TRUE(log.has({"rpcWrapper", "closing the connection", "23002"}));
    }
}

TEST(rpc_wrapper, a_failing_handler_closes_the_link) {
    log_capture log;
    rpc_fixture f;
    // The recorder's handler refuses a call whose body is "throw". No answer is sent, and the link
    // is closed and marked broken.
    f.lower->deliver("3\nthrow");
    f.rpc->handlers()->drain();
    EXPECT_EQ(f.lower->sent(), strings{});
    EXPECT_EQ(f.lower->closes(), 1);
    EXPECT_TRUE(f.rpc->is_broken());
    EXPECT_TRUE(log.has({"rpcWrapper", "call 3 from the peer failed", "handler refused"}));
}

}  // namespace
