#pragma once
// Web proxy endpoints from the `http_proxy` option: a list of items separated
// by ";", each either a proxy ("host:port", or "host" for port 8080) or a
// pair "http=proxy" or "https=proxy". Without an item for plain HTTP the
// whole text names the HTTP proxy. A proxy missing for one scheme is taken
// from the other.
//
// An empty option asks proxy discovery (transports/proxy_discovery.h) for
// the list string of the user's settings.

#include <functional>
#include <string>

#include "transports/host_resolver.h"
#include "transports/ip_endpoint.h"

namespace mirn {

struct proxy_endpoints {
    ip_endpoint http;   // address 0: none
    ip_endpoint https;  // address 0: none
};

// The texts of the HTTP and the HTTPS proxy named by `setting` (either may be
// empty), before resolution.
struct proxy_texts {
    std::string http;
    std::string https;
};
proxy_texts split_proxy_setting(const std::string& setting);

// The endpoint of one proxy text: "" gives none; "host:port" (the first port
// of a `connect`-style list) is resolved; any other text is resolved as a
// host name with port 8080. A name that does not resolve gives none and the
// log line "cannot resolve proxy [text]".
ip_endpoint resolve_proxy(const std::string& text, const host_resolver& resolver);

// The proxy list string of the user's settings for a destination.
using proxy_discoverer = std::function<std::string(const std::string& destination)>;

// The proxies for `destination` from the option value `setting`, or from
// `discover` when it is empty.
proxy_endpoints http_proxy_detect(const std::string& destination, const std::string& setting,
                                  const host_resolver& resolver, const proxy_discoverer& discover);
// The same with the system's discovery.
proxy_endpoints http_proxy_detect(const std::string& destination, const std::string& setting,
                                  const host_resolver& resolver);

}  // namespace mirn
