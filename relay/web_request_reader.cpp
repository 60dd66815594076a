/*
 * Runs each request through three states: head gathers bytes until the head parses, body hands out
 * pieces of the buffered input as views without copying, and finishing resets for the next request
 * on a keep-alive connection.
 */
#include "relay/web_request_reader.h"

#include <algorithm>

namespace relay {

web_request_reader::part web_request_reader::next(std::string_view& piece, std::size_t max_piece) {
    // The bytes handed out by the last call are dropped only now.
    input_.erase(0, taken_);
    taken_ = 0;
    switch (state_) {
        case state::head: {
            if (input_.empty()) return part::need_more;
            std::string rest;
            const bool complete = head_.push(input_, rest);
            input_ = std::move(rest);
            if (!complete) return part::need_more;
            request_ = read_tunnel_request(head_);
            // A bad_request head is given no body, so the reader goes straight on to end and the
            // next bytes are read as a new head.
            body_left_ = request_.target == web_target::bad_request ? 0 : request_.body_size;
            state_ = state::body;
            return part::head;
        }
        case state::body: {
            if (body_left_ == 0) {
                state_ = state::finishing;
                // A request without a body thus yields head and then, on the next call, end at
                // once.
                return next(piece, max_piece);
            }
            if (input_.empty()) return part::need_more;
            taken_ = static_cast<std::size_t>(
                std::min<std::uint64_t>({body_left_, input_.size(), std::max<std::size_t>(max_piece, 1)}));
            body_left_ -= taken_;
            piece = std::string_view(input_).substr(0, taken_);
            return part::body;
        }
        case state::finishing:
            head_ = xstd::http();
            request_ = tunnel_request();
            state_ = state::head;
            return part::end;
    }
    return part::need_more;
}

}  // namespace relay
