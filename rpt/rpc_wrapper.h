#pragma once
// rpcWrapper: a symmetric remote procedure call link over a message
// transport. A call is its number in decimal, a line feed and the request
// body; its answer is "result ", the same number, a line feed and the result
// body. Callers block until the answer, a break of the link or their time-out.
// Calls from the peer are handed to an rpcWrapperSink, one at a time in
// arrival order on a handler queue of their own, so that a handler which
// itself calls the peer never holds up the answers to its own calls.
//
// A message without a line feed or with an empty first line (code 23002) and
// a handler that throws close the transport, with a log line (category
// "rpcWrapper"). The calls, the flags and the sink are guarded by the library
// lock.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/object.h"
#include "core/semaphore.h"
#include "rpt/event_thread.h"
#include "rpt/transport.h"

// Implemented by the application; this base is the default sink.
class rpcWrapperSink {
public:
    virtual ~rpcWrapperSink() = default;
    // Answers one incoming call by filling `result`.
    virtual void handle(std::string& result, const std::string& request);
    // The link broke.
    virtual void broken() {}
    // An answer arrived for `call_number`, which no call waits for (the
    // peer's keep-alives come as answers to call 0).
    virtual void unexpected_answer(int call_number) { (void)call_number; }

    static constexpr const char* not_implemented_text = "error function not implemented";
};

class rpcWrapper : public rptTransportSink {
public:
    // An empty `sink` is replaced by the default sink. Incoming calls run on
    // a queue of `handler_mode`.
    rpcWrapper(mirn::object<rptTransport> transport, mirn::object<rpcWrapperSink> sink,
               event_queue::mode handler_mode = event_queue::mode::threaded);
    // Sets closing and broken and ends every waiting call.
    ~rpcWrapper() override;

    // Calls the peer and returns the result body. `call_number`, when given,
    // receives the call's number before the wait. A positive `timeout_seconds`
    // bounds the wait (code 20005 when it runs out); 0 waits without end. A
    // broken link throws code 22015.
    std::string call(const std::string& request, int* call_number = nullptr,
                     int timeout_seconds = 0);
    // Sends "result 0" and a line feed; code 22015 while broken.
    void keep_alive();
    // Clears broken.
    virtual void reset();
    bool is_broken() const;
    // The calls waiting for their answer.
    std::size_t waiting_calls() const;

    // Incoming calls queued for the handler (manual handler mode: runs them).
    const mirn::object<event_queue>& handlers() const { return handlers_; }

    // From the transport: one whole message.
    void received(const std::string& message) override;
    void broken() override;
    void ready() override {}

private:
    // One outgoing call.
    class sCall {
    public:
        virtual ~sCall() = default;
        mirn::semaphore done{3, 0};
        std::string result;
        bool answered = false;
        bool ended = false;  // answered or failed; the semaphore was posted
    };

    // Parses and acts on one message; throws on damage.
    void dispatch(std::string_view message);
    void complete_call(int number, std::string_view body);
    // Runs the sink's handler for an incoming call and sends its answer.
    void answer_call(const std::string& number_text, const std::string& request);
    // Closes the transport after a failure; the transport reports the break.
    void fail(const std::string& reason);
    // Ends every waiting call (their callers then see broken); under the lock.
    void end_waiting_calls();
    std::string wait_for_answer(int number, const mirn::object<sCall>& pending,
                                int timeout_seconds);

    const mirn::object<event_queue> handlers_;
    // Guarded by the library lock.
    std::map<int, mirn::object<sCall>> calls_;
    mirn::object<rptTransport> transport_;
    mirn::object<rpcWrapperSink> sink_;
    int next_call_number_ = 1;
    bool broken_ = false;
    bool closing_ = false;
};
