#pragma once
// The authenticated exchange of the HTTP tunnel's requests with a web proxy
// (make_auth): a request is sent; a 407 answer picks the scheme the proxy
// offers (Digest before Basic before NTLM), asks the credentials source, and
// the request goes again with "Proxy-Authorization" until the proxy answers
// 200. One state per tunnel, serialising its GET and POST set-ups.
//
// Where a naive loop would ask for ever: the same credentials are refused
// at most max_refusals times, counted by the source across tunnels, then the
// source is asked with force; a source that cancels ends the exchange with
// the reason.

#include <cstdint>
#include <string>

#include "core/object.h"
#include "core/semaphore.h"
#include "rpt/http_message.h"
#include "rpt/socket.h"
#include "transports/httpt_password.h"
#include "transports/ip_endpoint.h"
#include "transports/tunnel_answer.h"

namespace mirn {

// Why an exchange ends when the credentials source cancels: after
// `refusals` refusals of the same credentials (`force`), or at the first ask.
std::string cancelled_prompt_reason(const std::string& proxy, bool force, int refusals);

class proxy_auth {
public:
    static constexpr int max_refusals = 3;

    // `source` may be empty: a 407 then fails the exchange.
    proxy_auth(object<httpt_password> source, const ip_endpoint& proxy, std::int64_t timeout_seconds);

    // Sends `request` on `connection` (which it may replace with a new
    // connection to the proxy) and returns the 200 answer. A POST with a
    // body returns as soon as its head is out, with an empty answer. Any
    // other status, or credentials that cannot be had, throw code 20005
    // naming "mirn::make_auth" with the reason.
    tunnel_answer make_auth(object<socket>& connection, xstd::http request);

    const std::string& host() const { return host_; }
    const std::string& domain() const { return domain_; }

private:
    enum class ntlm_step { none, sent_1, sent_3, restart };

    // Picks the scheme of the 407 `answer` and sets its header on `request`.
    void answer_challenge(xstd::http& request, const tunnel_answer& answer, ntlm_step& step);
    // Asks the source for credentials; with force after max_refusals.
    void ask(const std::string& realm);
    // exchange(); a request with credentials that ends without an answer
    // counts as refused.
    tunnel_answer exchange_counting_refusals(socket& connection, const xstd::http& request);
    object<socket> reconnect() const;

    semaphore lock_{1, 1};  // held for a whole exchange
    const object<httpt_password> source_;
    const ip_endpoint proxy_;
    const std::int64_t timeout_;
    std::string host_;
    std::string domain_;
    // Under lock_.
    bool probe_needed_ = false;
    std::string user_;
    std::string password_;
};

}  // namespace mirn
