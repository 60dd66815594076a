#include "transports/proxy_connect.h"

#include "core/log.h"
#include "transports/ssl_connect.h"

namespace mirn {

std::string target_host(const std::string& target) { return target.substr(0, target.rfind(':')); }

void connect_through_proxy(object<socket>& connection, proxy_auth& auth, const std::string& target,
                           std::int64_t timeout_seconds, const object<ssl_ctx>& context) {
    xstd::http request = xstd::http::make_request("CONNECT", target, 1, 1);
    // Host as HTTP/1.1 asks of every request; some proxies refuse a CONNECT without it.
    request.add("Host", target);
    request.add("User-Agent", "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)");
    auth.make_auth(connection, request);
    log(log_category{"HTTPS tunnel"}, "SSL handshake");
    ssl_connect(connection, timeout_seconds, context, target_host(target));
}

}  // namespace mirn
