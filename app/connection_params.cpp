/*
 * Builds the option map that the transport selection reads for one server address. Feature keys
 * are added only when the configuration enables them.
 */
#include "app/connection_params.h"

namespace qor {

option_map make_connection_params(const std::string& target, const configuration& config,
                                  const std::string& additional, std::uint64_t window) {
    option_map params;
    params["original"] = config.server;
    // A target without ':' gets the tunnel port, so "relay" with 7615 becomes "relay:7615"; a
    // target that already contains ':' is kept as it is.
    params["connect"] =
        target.find(':') == std::string::npos ? target + ":" + config.http_tunnel_port : target;
    params["httpt_port"] = config.http_tunnel_port;
    if (config.use_http) params["http"] = "true";
    if (config.use_https) params["https"] = "true";
    // Reliable UDP is tried first on the server port that equals its port.
    if (config.use_rudp) {
        params["rudp"] = "true";
        params["udp_port"] = config.rudp_port;
    }
    if (!config.http_proxy.empty()) params["http_proxy"] = config.http_proxy;
    if (!additional.empty()) params["additional"] = additional;
    // The window handle is passed as decimal text.
    params["hwnd"] = std::to_string(window);
    return params;
}

}  // namespace qor
