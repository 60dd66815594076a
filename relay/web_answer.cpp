/*
 * Builds the text of the relay's HTTP/1.1 answers. head() writes the status line, Content-Length,
 * Cache-Control, Content-Type and Connection, then the empty line that ends the head; web_answer
 * appends a text/plain body, and tunnel_get_head gives a keep-alive octet-stream head whose body
 * comes later.
 */
#include "relay/web_answer.h"

namespace relay {
namespace {

std::string head(std::string_view status_line, std::uint64_t body_size, after_answer then,
                 std::string_view content_type) {
    std::string text = "HTTP/1.1 ";
    text.append(status_line);
    // For web_answer("200 OK", "OK", ...) this reads "Content-Length: 2".
    text += "\r\nContent-Length: " + std::to_string(body_size);
    text += "\r\nCache-Control: no-store\r\nContent-Type: ";
    text.append(content_type);
    text += then == after_answer::close ? "\r\nConnection: close" : "\r\nConnection: keep-alive";
    text += "\r\n\r\n";
    return text;
}

}  // namespace

std::string web_answer(std::string_view status_line, std::string_view body, after_answer then) {
    std::string text = head(status_line, body.size(), then, "text/plain");
    text.append(body);
    return text;
}

std::string tunnel_get_head(std::uint64_t body_size) {
    return head("200 OK", body_size, after_answer::keep_alive, "application/octet-stream");
}

}  // namespace relay
