#pragma once
// Where the HTTP tunnel's requests go and what they say: the request URI
// (the tunnel script's path, behind "http://" and the proxy target in proxy
// mode) and the Host header. Pure.

#include <cstdint>
#include <string>

#include "transports/ip_endpoint.h"

namespace mirn {

struct tunnel_target {
    std::string request_uri;
    std::string host_header;
};

// "/cgi-bin/qor.cgi?id=ID&port=PORT".
std::string tunnel_path(std::uint64_t id, std::uint16_t server_port);

// Direct (empty `proxy_target`) or inside SSL through a proxy: the path
// alone, with the endpoint's address as Host (":port" unless it is 80).
// Through a plain proxy: "http://" + the target without a trailing ":80" +
// the path, with that target as Host.
tunnel_target make_tunnel_target(const ip_endpoint& endpoint, const std::string& proxy_target,
                                 bool ssl, std::uint64_t id, std::uint16_t server_port);

}  // namespace mirn
