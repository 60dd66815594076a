/*
 * Feeds stream bytes to an HTTP head parser until the head is complete, then requires a QORL
 * request and pulls out the ID, Key and Port headers. Parser errors are rethrown as location
 * errors that name the session handshake.
 */
#include "relay/handshake_reader.h"

#include <charconv>

#include "core/exception.h"
#include "core/location_error.h"
#include "rpt/form_encoding.h"

namespace relay {
namespace {

constexpr const char* function = "relay::handshake_reader::push";

// Accepts only a whole decimal number from 0 to 65535. "80x" fails because from_chars stops before
// the end, and "-1" and "70000" fail the range check.
std::optional<int> parse_port(const std::string& text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

}  // namespace

std::optional<session_handshake> handshake_reader::push(std::string_view bytes,
                                                        std::string& rest) {
    bool complete = false;
    try {
        complete = head_.push(bytes, rest);
    } catch (const xstd::exception& e) {
        MIRN_THROW_LOCATION_BECAUSE(function, "session handshake: " + e.message);
    }
    if (!complete) return std::nullopt;
    if (head_.method() != "QORL") {
        MIRN_THROW_LOCATION_BECAUSE(function,
                                    "the session handshake is not a QORL request but \"" +
                                        head_.method() + "\"");
    }
    session_handshake request;
    request.id = mirn::form_decode(head_.get("ID"));
    request.key_digest = mirn::form_decode(head_.get("Key"));
    request.port = parse_port(head_.get("Port"));
    return request;
}

}  // namespace relay
