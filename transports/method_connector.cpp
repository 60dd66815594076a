/*
 * Turns a connect_method into a connected transport, choosing the builder by the method's name.
 * connect_transport checks the name with can_connect and clamps the timeout. It then hands tunnel,
 * system HTTP, reliable UDP and proxied SSL methods to their builders. The remaining "direct" and
 * "https-direct" get a plain TCP socket, with an SSL handshake for the latter, under a stream
 * transport. Each builder checks the addresses, ports and hosts it uses, and throws code 20003
 * when they are missing.
 */
#include "transports/method_connector.h"

#include <algorithm>

#include "core/exception.h"
#include "rpt/rpt_rudp.h"
#include "rpt/rpt_socket.h"
#include "rpt/socket.h"
#include "transports/httpt.h"
#include "transports/proxy_connect.h"
#include "transports/proxy_discovery.h"
#include "transports/ssl_connect.h"
#include "transports/wininet.h"

namespace mirn {
namespace {

// A day: far beyond any attempt's limit, and within the socket's int seconds.
constexpr std::int64_t longest_timeout = 24 * 3600;

// Connects to the first address only; later addresses are not tried.
object<socket> connected_socket(const connect_method& method, std::int64_t timeout_seconds) {
    // Address 0 means none (the system would read it as this host).
    if (method.addresses.empty() || !method.addresses.front().known()) {
        throw exception("mirn::connect_transport", 20003, nullptr,
                        {"method '" + method.name + "' has no address"});
    }
    const ip_endpoint& to = method.addresses.front();
    object<socket> connection(new socket(socket_kind::stream, to.address, to.port));
    connection->connect(static_cast<int>(timeout_seconds));
    return connection;
}

// The name the server's certificate must be issued for: the destination's
// host name as given, else the address connected to.
std::string ssl_peer_name(const connect_method& method) {
    // An empty first host counts as none, so the dotted address of the first endpoint is used.
    if (!method.hosts.empty() && !method.hosts.front().empty()) return method.hosts.front();
    return dotted_quad(method.addresses.front().address);
}

object<rptTransport> connect_tunnel(const connect_method& method, object<rptTransportSink> sink,
                                    std::int64_t timeout, const object<ssl_ctx>& ssl_context,
                                    const object<httpt_password>& credentials) {
    // Every tunnel method except "httpt-direct" goes through a proxy, including "httpt-https".
    const bool proxy = method.name != "httpt-direct";
    if (method.addresses.empty() || !method.addresses.front().known() || method.ports.empty() ||
        method.hosts.size() < (proxy ? 2u : 1u)) {
        throw exception("mirn::connect_transport", 20003, nullptr,
                        {"method '" + method.name + "' lacks its address, port or host"});
    }
    object<httpt> tunnel(new httpt(std::move(sink), credentials));
    if (method.name == "httpt-https") tunnel->use_ssl(ssl_context);
    tunnel->connect(timeout, method.ports.front(), method.addresses.front(),
                    proxy ? method.hosts[0] : std::string(), proxy ? method.hosts[1] : method.hosts[0]);
    return tunnel;
}

// "https": SSL to the relay through the proxy's CONNECT, then a plain
// stream over it.
object<rptTransport> connect_ssl_stream(const connect_method& method, object<rptTransportSink> sink,
                                        std::int64_t timeout, const object<ssl_ctx>& ssl_context,
                                        const object<httpt_password>& credentials) {
    object<socket> connection = connected_socket(method, timeout);
    if (method.hosts.empty()) {
        throw exception("mirn::connect_transport", 20003, nullptr,
                        {"method '" + method.name + "' has no target"});
    }
    // The proxy's credentials are asked for against the address connected to, which is the proxy.
    proxy_auth auth(credentials, method.addresses.front(), timeout);
    connect_through_proxy(connection, auth, method.hosts.front(), timeout, ssl_context);
    object<rptSocket> transport(new rptSocket);
    transport->start(std::move(sink), connection);
    return transport;
}

// "wininet-http", "wininet-https": the system HTTP stack to the relay's web
// port, through the proxy that discovery names for the relay.
object<rptTransport> connect_system_http(const connect_method& method, object<rptTransportSink> sink,
                                         std::int64_t timeout, const object<ssl_ctx>& ssl_context,
                                         const object<httpt_password>& credentials) {
    // ports[0] and ports[1] go to the system transport in that order; a second host is optional
    // and passed as empty when absent.
    if (method.hosts.empty() || method.hosts.front().empty() || method.ports.size() < 2) {
        throw exception("mirn::connect_transport", 20003, nullptr,
                        {"method '" + method.name + "' lacks its host or ports"});
    }
    const bool secure = method.name == "wininet-https";
    const std::string& host = method.hosts.front();
    object<wininet> transport(new wininet(std::move(sink),
                                          proxy_for_scheme(discover_proxy_list(host), secure),
                                          ssl_context, credentials));
    transport->connect(timeout, host, method.ports[0], method.ports[1], secure,
                       method.hosts.size() > 1 ? method.hosts[1] : std::string());
    return transport;
}

object<rptTransport> connect_rudp(const connect_method& method, object<rptTransportSink> sink,
                                  std::int64_t timeout) {
    if (method.addresses.empty() || !method.addresses.front().known()) {
        throw exception("mirn::connect_transport", 20003, nullptr,
                        {"method '" + method.name + "' has no address"});
    }
    const ip_endpoint& to = method.addresses.front();
    object<rptRUDP> transport(new rptRUDP(std::move(sink)));
    transport->connect(timeout, {to.address, to.port});
    return transport;
}

}  // namespace

// Must list every name connect_transport dispatches; "direct" and "https-direct" reach its final
// branch.
bool can_connect(const std::string& name) {
    return name == "direct" || name == "https-direct" || name == "rudp" || name == "httpt-direct" ||
           name == "httpt-proxy" || name == "httpt-https" || name == "https" ||
           name == "wininet-http" || name == "wininet-https";
}

object<rptTransport> connect_transport(const connect_method& method, object<rptTransportSink> sink,
                                       std::int64_t timeout_seconds,
                                       const object<ssl_ctx>& ssl_context,
                                       const object<httpt_password>& credentials) {
    if (!can_connect(method.name)) {
        throw exception("mirn::connect_transport", 20003, nullptr,
                        {"no transport for method '" + method.name + "'"});
    }
    // Negative timeouts become 0 and anything above a day becomes a day; for example 100000
    // becomes 86400.
    const std::int64_t timeout = std::clamp<std::int64_t>(timeout_seconds, 0, longest_timeout);
    if (method.name == "httpt-direct" || method.name == "httpt-proxy" ||
        method.name == "httpt-https") {
        return connect_tunnel(method, std::move(sink), timeout, ssl_context, credentials);
    }
    if (method.name == "wininet-http" || method.name == "wininet-https") {
        return connect_system_http(method, std::move(sink), timeout, ssl_context, credentials);
    }
    if (method.name == "rudp") return connect_rudp(method, std::move(sink), timeout);
    if (method.name == "https") {
        return connect_ssl_stream(method, std::move(sink), timeout, ssl_context, credentials);
    }
    // Only "direct" and "https-direct" get here.
    const object<socket> connection = connected_socket(method, timeout);
    if (method.name == "https-direct") {
        // The handshake runs on the connected socket before the stream transport takes it over.
        ssl_connect(connection, timeout, ssl_context, ssl_peer_name(method));
    }
    object<rptSocket> transport(new rptSocket);
    transport->start(std::move(sink), connection);
    return transport;
}

}  // namespace mirn
