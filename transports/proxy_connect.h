#pragma once
// SSL to the relay through a web proxy's CONNECT: the request (with proxy
// authentication), then the SSL client handshake on the same connection.
// Used by the "https" stream and by the HTTP tunnel inside SSL.

#include <cstdint>
#include <string>

#include "core/object.h"
#include "rpt/socket.h"
#include "transports/proxy_auth.h"
#include "transports/ssl_ctx.h"

namespace mirn {

// `connection` is connected to the proxy (make_auth may replace it);
// `target` is "host:port". The relay's certificate must be issued for the
// target's host. Failures throw (the proxy's refusal, the SSL layer's).
void connect_through_proxy(object<socket>& connection, proxy_auth& auth, const std::string& target,
                           std::int64_t timeout_seconds, const object<ssl_ctx>& context);

// The host part of "host:port".
std::string target_host(const std::string& target);

}  // namespace mirn
