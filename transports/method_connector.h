#pragma once
// Makes the transport of one connection method: connected to the server and
// bound to the caller's sink. Built here: "direct" (TCP), "https-direct"
// (TCP, then the SSL client handshake), the HTTP tunnel's "httpt-direct",
// "httpt-proxy" and "httpt-https" (inside SSL through a proxy's CONNECT),
// "https" (SSL through a proxy's CONNECT, then a plain stream) and "rudp"
// (reliable UDP). The other kinds come with their own transports.

#include <cstdint>
#include <string>

#include "core/object.h"
#include "rpt/transport.h"
#include "transports/connect_method.h"
#include "transports/httpt_password.h"
#include "transports/ssl_ctx.h"

namespace mirn {

// Whether connect_transport can build methods named `name`.
bool can_connect(const std::string& name);

// Connects `method` (one that can_connect) within `timeout_seconds` for the
// TCP connect and again for the SSL handshake. `ssl_context`: the client
// context for SSL; empty makes one that trusts the system's CAs. The server's
// certificate must be issued for the method's first host (the destination's
// name), or for the address connected to when it has none. `credentials`
// answers a web proxy that asks the tunnel for a password. Failures
// throw: a method without an address (or with address 0) code 20003, a
// refused or silent server the socket and SSL layers' errors.
object<rptTransport> connect_transport(const connect_method& method, object<rptTransportSink> sink,
                                       std::int64_t timeout_seconds,
                                       const object<ssl_ctx>& ssl_context,
                                       const object<httpt_password>& credentials = {});

}  // namespace mirn
