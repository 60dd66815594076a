/*
 * Runs both directions of the RPC link over one transport. An outgoing call registers a record
 * under its number, sends, and blocks on that record's semaphore. Messages from the transport are
 * parsed: answers complete the matching record, and calls are queued to the handler queue, whose
 * task runs the sink and sends the reply. Any failure closes the transport and marks the link
 * broken, which posts every waiting record so its caller throws. Sink handlers, transport close
 * and the break notice run with the lock released; sends run under it.
 */
#include "rpt/rpc_wrapper.h"

#include <climits>
#include <utility>

#include "core/exception.h"
#include "core/format.h"
#include "core/library_lock.h"
#include "core/location_error.h"
#include "core/log.h"
#include "core/text.h"
#include "rpt/error_text.h"
#include "rpt/rpc_message.h"

namespace {

constexpr const char* log_name = "rpcWrapper";
constexpr const char* call_function = "rpcWrapper::call";
constexpr const char* receive_function = "rpcWrapper::received";
// How much of a rejected message the log line shows, in hexadecimal.
constexpr std::size_t logged_message_bytes = 16;

mirn::object<rpcWrapperSink> default_sink() {
    return mirn::object<rpcWrapperSink>(new rpcWrapperSink);
}

[[noreturn]] void throw_broken(const char* function) {
    throw mirn::exception(function, 22015, nullptr);
}

}  // namespace

void rpcWrapperSink::handle(std::string& result, const std::string& /*request*/) {
    result = not_implemented_text;
}

rpcWrapper::rpcWrapper(mirn::object<rptTransport> transport, mirn::object<rpcWrapperSink> sink,
                       event_queue::mode handler_mode)
    : handlers_(new event_queue(handler_mode, log_name)),
      transport_(std::move(transport)),
      sink_(sink ? std::move(sink) : default_sink()) {}

rpcWrapper::~rpcWrapper() {
    mirn::library_guard guard;
    // closing_ makes received and queued answer_call tasks return at once. broken_ plus the ended
    // records make any waiting caller throw 22015.
    closing_ = true;
    broken_ = true;
    end_waiting_calls();
}

std::string rpcWrapper::call(const std::string& request, int* call_number, int timeout_seconds) {
    // The caller keeps its own handle to the record, so the record outlives the erase in
    // wait_for_answer.
    const mirn::object<sCall> pending(new sCall);
    int number = 0;
    {
        mirn::library_guard guard;
        if (broken_ || !transport_) throw_broken(call_function);
        number = next_call_number_;
        // Numbers wrap from INT_MAX back to 1 and never reach 0, which keep_alive uses. After
        // 2147483647 the next call gets 1.
        next_call_number_ = next_call_number_ == INT_MAX ? 1 : next_call_number_ + 1;
        // The record is registered in the same lock hold as the send, so an answer processed after
        // the lock is left always finds it.
        calls_[number] = pending;
        if (call_number) *call_number = number;
        const std::string message = mirn::rpc_message::call(number, request);
        try {
            transport_->send(message);
        } catch (...) {
            // A failed send leaves no record, so waiting_calls does not count it.
            calls_.erase(number);
            throw;
        }
    }
    return wait_for_answer(number, pending, timeout_seconds);
}

std::string rpcWrapper::wait_for_answer(int number, const mirn::object<sCall>& pending,
                                        int timeout_seconds) {
    // A timeout of 0 or below waits without end, with in_time forced true.
    const bool in_time = timeout_seconds > 0
                             ? pending->done.wait_seconds(static_cast<std::uint64_t>(timeout_seconds))
                             : (pending->done.wait(), true);
    mirn::library_guard guard;
    calls_.erase(number);  // a late answer then goes to unexpected_answer
    // An answer that arrives just after the timed wait gave up still wins over the timeout.
    if (pending->answered) return std::move(pending->result);
    // A timeout throws the location error, e.g. "no answer to call 7 within 30 s". A record ended
    // by a break throws 22015 instead.
    if (!in_time && !pending->ended) {
        pending->ended = true;
        MIRN_THROW_LOCATION_BECAUSE("mirn::rpcWrapper::call",
                                    (mirn::format("no answer to call %1% within %2% s") % number %
                                     timeout_seconds).str());
    }
    throw_broken(call_function);
}

void rpcWrapper::keep_alive() {
    mirn::library_guard guard;
    if (broken_ || !transport_) throw_broken("rpcWrapper::keep_alive");
    // The peer finds no record for call 0, because numbering never hands it out, so the message
    // goes straight to its unexpected_answer without a log line.
    transport_->send("result 0\n");
}

void rpcWrapper::reset() {
    mirn::library_guard guard;
    // Only the flag is cleared. A transport released by broken stays empty, so call still throws
    // 22015 afterwards.
    broken_ = false;
}

bool rpcWrapper::is_broken() const {
    mirn::library_guard guard;
    return broken_;
}

std::size_t rpcWrapper::waiting_calls() const {
    mirn::library_guard guard;
    return calls_.size();
}

void rpcWrapper::received(const std::string& message) {
    {
        mirn::library_guard guard;
        // The lock is released before dispatch, so parsing runs without it; the answer and queue
        // paths take it again.
        if (closing_) return;
    }
    try {
        dispatch(message);
    } catch (...) {
        // Any parse or dispatch failure closes the whole link.
        fail((mirn::format("message [%1%] rejected: %2%") %
              xstd::to_hex(std::string_view(message).substr(0, logged_message_bytes)) %
              mirn::current_error_text()).str());
    }
}

void rpcWrapper::dispatch(std::string_view message) {
    const mirn::rpc_message::parsed parsed = mirn::rpc_message::parse(message, receive_function);
    if (parsed.is_answer) {
        complete_call(parsed.answer_number, parsed.body);
        return;
    }
    // The queued task holds its own handle to this wrapper, so the wrapper lives until the handler
    // has run.
    mirn::object<rpcWrapper> self(this);
    // parsed holds views into the transport's message, so the call word and body are copied into
    // the task.
    event_queue::push(handlers_, [self, number = std::string(parsed.call_word),
                                  request = std::string(parsed.body)] {
        self->answer_call(number, request);
    });
}

void rpcWrapper::complete_call(int number, std::string_view body) {
    mirn::object<rpcWrapperSink> sink;
    {
        mirn::library_guard guard;
        const auto waiting = calls_.find(number);
        // A record already ended by a break or timeout counts as unknown, so a late answer goes to
        // the sink instead.
        if (waiting != calls_.end() && !waiting->second->ended) {
            sCall& pending = *waiting->second;
            pending.result = body;
            pending.answered = true;
            pending.ended = true;
            pending.done.post();
            return;
        }
        sink = sink_;
    }
    // Call 0 is the keep-alive and is not logged. Every unmatched answer still reaches
    // unexpected_answer, outside the lock.
    if (number != 0) {
        mirn::log({log_name}, (mirn::format("answer for call %1%, which no call waits for") %
                               number).str());
    }
    sink->unexpected_answer(number);
}

void rpcWrapper::answer_call(const std::string& number_text, const std::string& request) {
    try {
        mirn::object<rpcWrapperSink> sink;
        {
            mirn::library_guard guard;
            if (closing_) return;
            sink = sink_;
        }
        std::string result;
        // The handler runs without the lock, so it may call the peer itself; its own answers
        // complete on the transport's side meanwhile.
        sink->handle(result, request);
        const std::string answer = mirn::rpc_message::answer(number_text, result);
        mirn::library_guard guard;
        // If the link broke while the handler ran, the answer is dropped.
        if (broken_ || !transport_) return;
        transport_->send(answer);
    } catch (...) {
        // A throwing handler closes the link instead of sending an error answer.
        fail((mirn::format("call %1% from the peer failed: %2%") % number_text %
              mirn::current_error_text()).str());
    }
}

void rpcWrapper::fail(const std::string& reason) {
    mirn::log({log_name}, (mirn::format("closing the connection: %1%") % reason).str());
    mirn::object<rptTransport> transport;
    {
        mirn::library_guard guard;
        transport = transport_;
    }
    if (transport) {
        try {
            transport->close();
        } catch (...) {
            mirn::log({log_name}, (mirn::format("closing the transport failed: %1%") %
                                   mirn::current_error_text()).str());
        }
    }
    // A transport that does not report its own close as broken must not
    // leave the callers waiting.
    broken();
}

void rpcWrapper::broken() {
    mirn::object<rpcWrapperSink> former;
    mirn::object<rptTransport> transport;
    {
        mirn::library_guard guard;
        broken_ = true;
        end_waiting_calls();
        // A second break, such as the transport reporting the close that fail already followed
        // with broken, stops here, so the sink hears of it once.
        if (!transport_) return;  // told already
        transport = std::move(transport_);
        former = std::exchange(sink_, default_sink());
    }
    try {
        // The former sink is told outside the lock and after the state change, so it may call back
        // into this wrapper.
        former->broken();
    } catch (...) {
        mirn::log({log_name}, (mirn::format("the sink failed on the break: %1%") %
                               mirn::current_error_text()).str());
    }
}

void rpcWrapper::end_waiting_calls() {
    // Records are posted but not erased. Each caller erases its own in wait_for_answer and sees
    // ended without answered.
    for (auto& [number, pending] : calls_) {
        if (pending->ended) continue;
        pending->ended = true;
        pending->done.post();
    }
}
