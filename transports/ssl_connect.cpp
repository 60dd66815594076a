#include "transports/ssl_connect.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/clock.h"
#include "core/exception.h"
#include "transports/ssl.h"
#include "transports/ssl_socket_session.h"

namespace mirn {
namespace {

// The longest wait between two handshake steps.
constexpr std::uint64_t step_wait_ms = 50;

// Sets a socket back to blocking mode when the scope ends.
class blocking_again {
public:
    explicit blocking_again(socket& s) : socket_(s) {}
    ~blocking_again() {
        try {
            socket_.set_nonblocking(false);
        } catch (...) {
            // Logged by the socket layer; the handshake's result matters more.
        }
    }
    blocking_again(const blocking_again&) = delete;
    blocking_again& operator=(const blocking_again&) = delete;

private:
    socket& socket_;
};

// Waits up to `timeout_ms` for the socket to become readable or writable
// (whichever the handshake waits for is not known here; either ends the wait).
void wait_for_progress(int handle, std::uint64_t timeout_ms) {
    pollfd watched{handle, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(timeout_ms)) < 0 && errno != EINTR) {
        MIRN_THROW_LOCATION("mirn::ssl_connect");
    }
}

}  // namespace

void ssl_connect(const object<socket>& connected, std::int64_t timeout_seconds,
                 object<ssl_ctx> context) {
    connected->set_nonblocking(true);
    blocking_again restore(*connected);
    if (!context) context = object<ssl_ctx>(new ssl_ctx(false));
    const object<ssl> connection(new ssl(std::move(context)));
    connected->set_session(object<socket_session>(
        new ssl_socket_session(connection, connected->handle(), true)));

    const std::uint64_t start = now_seconds();
    const std::uint64_t limit = start + static_cast<std::uint64_t>(std::max<std::int64_t>(timeout_seconds, 0));
    while (!connected->connect()) {
        if (now_seconds() > limit) MIRN_THROW_LOCATION("mirn::ssl_connect");
        // Until the next whole second of the limit at most, in steps of 50 ms.
        const std::uint64_t end_ms = (limit + 1) * 1000;
        const std::uint64_t now = now_ms();
        wait_for_progress(connected->handle(), std::min(step_wait_ms, end_ms > now ? end_ms - now : 0));
    }
}

}  // namespace mirn
