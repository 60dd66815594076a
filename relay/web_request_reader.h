#pragma once
// Splits the bytes of one web connection into requests: a head, then its body
// (Content-Length bytes) in pieces as they arrive, then the next request of a
// keep-alive connection. It never holds more than the bytes pushed and not
// yet taken, so its owner bounds its memory by what it pushes. Pure.

#include <cstdint>
#include <string>
#include <string_view>

#include "relay/tunnel_request.h"
#include "rpt/http_message.h"

namespace relay {

class web_request_reader {
public:
    enum class part { need_more, head, body, end };

    // Adds received bytes after those not yet taken.
    void push(std::string_view bytes) { input_.append(bytes); }

    // The next part of the input. head: head() and request() describe the new
    // request. body: `piece` holds the next bytes of its body, at most
    // `max_piece`, valid until the next call. end: the body is complete.
    // need_more: push more bytes first. A malformed head throws
    // xstd::exception; the connection must then be closed.
    part next(std::string_view& piece, std::size_t max_piece);

    const xstd::http& head() const { return head_; }
    const tunnel_request& request() const { return request_; }
    // Body bytes of the current request not yet taken.
    std::uint64_t body_left() const { return body_left_; }
    // Pushed bytes not yet taken.
    std::size_t buffered() const { return input_.size() - taken_; }

private:
    enum class state { head, body, finishing };

    state state_ = state::head;
    xstd::http head_;
    tunnel_request request_;
    std::uint64_t body_left_ = 0;
    std::string input_;
    std::size_t taken_ = 0;  // leading bytes of input_ already handed out
};

}  // namespace relay
