#pragma once
// ssl_connect: the client handshake of SSL on an already connected socket,
// bounded by a time-out. Afterwards the socket's reads and writes go through
// SSL.

#include <cstdint>
#include <string>

#include "core/object.h"
#include "rpt/socket.h"
#include "transports/ssl_ctx.h"

namespace mirn {

// Runs the handshake on `connected` as the client. With no `context` a new
// client context is made, which trusts only the system's default CAs. A
// non-empty `peer_name` (the host name or address connected to) must be one
// the server's certificate is issued for; empty checks the chain only. The
// handshake may use the seconds until the monotonic clock's whole-second
// count passes its start value plus `timeout_seconds` (so 0 gives it until
// the next whole second); then code 20005 ("mirn::ssl_connect") is thrown.
// Handshake failures throw the SSL layer's codes (22011 for a server
// certificate that fails verification, its chain or its name). The socket is
// blocking afterwards.
void ssl_connect(const object<socket>& connected, std::int64_t timeout_seconds,
                 object<ssl_ctx> context = {}, const std::string& peer_name = {});

}  // namespace mirn
