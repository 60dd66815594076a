/*
 * Numbers the relay's text calls, keeps each text until its answer arrives, and turns answers into
 * log lines. waiting_ and next_number_ are shared under lock_.
 */
#include "relay/peer_calls.h"

#include "core/exception.h"
#include "core/format.h"
#include "core/log_text.h"
#include "core/packet.h"
#include "rpt/rpc_message.h"

namespace relay {
namespace {

std::string printable(std::string_view bytes) { return mirn::loggable(bytes, 200); }

}  // namespace

std::optional<std::string> peer_calls::start(const std::string& text) {
    // The body is built before the lock is taken, which keeps the locked part short.
    mirn::packet body;
    mirn::push(body, text);
    std::lock_guard guard(lock_);
    if (waiting_.size() >= max_waiting) return std::nullopt;
    const int number = next_number_;
    // Call numbers stay positive: 0 is the keep-alive's.
    next_number_ = next_number_ == 0x7FFFFFFF ? 1 : next_number_ + 1;
    waiting_[number] = text;
    return mirn::rpc_message::call(number, body);
}

std::optional<std::string> peer_calls::answered(int number, std::string_view body) {
    std::string text;
    {
        std::lock_guard guard(lock_);
        const auto found = waiting_.find(number);
        if (found == waiting_.end()) return std::nullopt;
        // The text is moved out and the entry erased under the lock, so a second answer to the
        // same number gets nothing. Formatting happens after the lock is released.
        text = std::move(found->second);
        waiting_.erase(found);
    }
    return (mirn::format("call %1% \"%2%\" answered \"%3%\"") % number % printable(text) %
            answer_text(body)).str();
}

std::string answer_text(std::string_view body) {
    mirn::packet answer{std::string(body)};
    try {
        const auto text = mirn::pop<std::string>(answer);
        if (answer.empty()) return printable(text);
    } catch (const mirn::exception&) {
        // Not a packet of one string: the bytes themselves.
    }
    return printable(body);
}

}  // namespace relay
