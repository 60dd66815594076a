/*
 * Runs the tunnel's request exchanges on a blocking socket. send_head writes the serialized
 * request; exchange then receives in pieces until tunnel_answer reports a complete head; expect_ok
 * turns any status but 200 into an exception.
 */
#include "transports/tunnel_exchange.h"

#include "core/location_error.h"

namespace mirn {
namespace {

// Head bytes are read in pieces of this size.
constexpr std::size_t head_read = 8000;

}  // namespace

void send_head(socket& connection, const xstd::http& request) {
    // A send that does not write the whole request throws here.
    if (!connection.send(request.serialize())) {
        MIRN_THROW_LOCATION_BECAUSE("mirn::send_head", "the request could not be written whole");
    }
}

tunnel_answer exchange(socket& connection, const xstd::http& request,
                       std::int64_t timeout_seconds) {
    send_head(connection, request);
    tunnel_answer answer;
    std::string bytes;
    do {
        // The time-out is passed to each receive separately, not shared across the pieces.
        connection.receive(bytes, head_read, static_cast<int>(timeout_seconds));
        // An empty result is taken as the connection's end; the error names the request's method
        // and URI.
        if (bytes.empty()) {
            MIRN_THROW_LOCATION_BECAUSE("mirn::get_response",
                                        "the connection ended before the answer to " +
                                            request.method() + " " + request.uri());
        }
    } while (!answer.push(bytes));
    return answer;
}

void expect_ok(const tunnel_answer& answer, const char* function, const std::string& what) {
    if (answer.status() == 200) return;
    // For example a 407 with reason "Proxy Authentication Required" gives "<what> was answered 407
    // Proxy Authentication Required".
    MIRN_THROW_LOCATION_BECAUSE(function, what + " was answered " + std::to_string(answer.status()) +
                                              " " + answer.head().reason());
}

}  // namespace mirn
