#pragma once
// The proxy credentials that the system HTTP stack's requests give libcurl,
// which runs the authentication itself (Basic, Digest, NTLM, Negotiate).
// Shared by the transfer threads of one transport: what one thread got from
// the credentials source serves the others.
//
// Asked only after a final 407 (libcurl had none, or the proxy refused the
// ones it had). The same credentials refused max_refusals times (counted by
// the source per proxy, across transports) make the source ask with force
// (the prompt); a source that cancels ends the request with the reason.

#include <mutex>
#include <string>

#include "core/object.h"
#include "transports/httpt_password.h"

namespace mirn {

struct proxy_login {
    std::string user;
    std::string password;
    bool operator==(const proxy_login&) const = default;
};

class curl_proxy_login {
public:
    static constexpr int max_refusals = 3;

    // `proxy` ("host:port") names the proxy to the source; `source` may be
    // empty: a 407 then ends the request.
    curl_proxy_login(object<httpt_password> source, std::string proxy);

    proxy_login current() const;
    // The proxy answered 407 to a request made with `used` (`realm` from its
    // challenge, may be empty). Afterwards current() holds what to try next.
    // Throws code 20005 naming "mirn::curl_proxy_login" when there is nothing
    // to try.
    void refused(const proxy_login& used, const std::string& realm);
    // A request made with `used` got through the proxy.
    void accepted(const proxy_login& used);

private:
    const object<httpt_password> source_;
    const std::string proxy_;
    mutable std::mutex lock_;  // guards the rest; held while the source is asked
    proxy_login login_;
    bool asked_ = false;
};

// The realm="..." of a Proxy-Authenticate header value, or "".
std::string challenge_realm(const std::string& challenge);

}  // namespace mirn
