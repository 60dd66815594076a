#pragma once
// The heads of the relay's answers to web requests. Every answer has a
// Content-Length (a proxy turns an answer without one into chunked coding,
// which the program cannot read) and Cache-Control: no-store; none has a
// Server header (the program would read its second word as a new target).

#include <cstdint>
#include <string>
#include <string_view>

namespace relay {

enum class after_answer { keep_alive, close };

// `status_line` is the code and phrase ("200 OK"); `body` follows the head.
std::string web_answer(std::string_view status_line, std::string_view body, after_answer then);

// The head of a tunnel GET's answer; its body of `body_size` bytes follows
// as the session stream's bytes come.
std::string tunnel_get_head(std::uint64_t body_size);

}  // namespace relay
