#include "transports/ssl_connect.h"

#include <poll.h>

#include <algorithm>
#include <utility>

#include "core/clock.h"
#include "core/exception.h"
#include "transports/ssl.h"
#include "transports/ssl_socket_session.h"

namespace mirn {
namespace {

// The longest wait between two handshake steps.
constexpr std::uint64_t step_wait_ms = 50;

}  // namespace

void ssl_connect(const object<socket>& connected, std::int64_t timeout_seconds,
                 object<ssl_ctx> context, const std::string& peer_name) {
    connected->set_nonblocking(true);
    blocking_on_exit restore(*connected);
    if (!context) context = object<ssl_ctx>(new ssl_ctx(false));
    const object<ssl> connection(new ssl(std::move(context)));
    if (!peer_name.empty()) connection->expect_peer_name(peer_name);
    connected->set_session(object<socket_session>(
        new ssl_socket_session(connection, connected->handle(), true)));

    const std::uint64_t start = now_seconds();
    const std::uint64_t limit = start + static_cast<std::uint64_t>(std::max<std::int64_t>(timeout_seconds, 0));
    while (!connected->connect()) {
        if (now_seconds() > limit) MIRN_THROW_LOCATION("mirn::ssl_connect");
        // Until the next whole second of the limit at most, in steps of 50 ms.
        const std::uint64_t end_ms = (limit + 1) * 1000;
        const std::uint64_t now = now_ms();
        // The handshake mostly waits for the peer's bytes; a writable socket
        // would end every wait at once.
        connected->wait_for(POLLIN, static_cast<int>(std::min(step_wait_ms, end_ms > now ? end_ms - now : 0)));
    }
}

}  // namespace mirn
