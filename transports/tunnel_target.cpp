/*
 * Builds the tunnel's request URI and Host header, in origin form for direct or SSL routes and in
 * absolute form through a plain proxy.
 */
#include "transports/tunnel_target.h"

namespace mirn {

std::string tunnel_path(std::uint64_t id, std::uint16_t server_port) {
    return "/cgi-bin/qor.cgi?id=" + std::to_string(id) + "&port=" + std::to_string(server_port);
}

tunnel_target make_tunnel_target(const ip_endpoint& endpoint, const std::string& proxy_target,
                                 bool ssl, std::uint64_t id, std::uint16_t server_port) {
    tunnel_target target;
    if (proxy_target.empty() || ssl) {
        target.host_header = dotted_quad(endpoint.address);
        if (endpoint.port != 80) target.host_header += ":" + std::to_string(endpoint.port);
        target.request_uri = tunnel_path(id, server_port);
        return target;
    }
    std::string host = proxy_target;
    constexpr std::string_view default_port = ":80";
    // A trailing ":80" is cut only when something comes before it: "relay:80" becomes "relay",
    // "relay:8080" stays as it is, and ":80" alone is kept.
    if (host.size() > default_port.size() &&
        host.compare(host.size() - default_port.size(), default_port.size(), default_port) == 0) {
        host.resize(host.size() - default_port.size());
    }
    target.host_header = host;
    target.request_uri = "http://" + host + tunnel_path(id, server_port);
    return target;
}

}  // namespace mirn
