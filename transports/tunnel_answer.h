#pragma once
// Reads the head of an answer the HTTP tunnel gets (from the relay or a
// proxy) as it arrives: its status, its Content-Length and the body bytes
// that came with the head. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rpt/http_message.h"

namespace mirn {

class tunnel_answer {
public:
    tunnel_answer() { head_.set_request(false); }

    // Takes received bytes; true once the head is complete (the bytes after
    // it are in body()). A malformed head, or a Content-Length that is not a
    // number, throws code 20005 naming "mirn::tunnel_answer::push" and why.
    bool push(std::string_view bytes);

    const xstd::http& head() const { return head_; }
    int status() const { return head_.status(); }
    // The Content-Length; none when the answer has none (its body then
    // lasts until the connection ends).
    std::optional<std::uint64_t> body_size() const { return body_size_; }
    // Body bytes received with (and, after completion, pushed after) the head.
    const std::string& body() const { return body_; }
    std::string take_body() { return std::move(body_); }

private:
    xstd::http head_;
    std::string body_;
    std::optional<std::uint64_t> body_size_;
    bool complete_ = false;
};

}  // namespace mirn
