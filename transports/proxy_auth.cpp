/*
 * Drives proxy authentication for tunnel requests. make_auth holds lock_ for a whole exchange and
 * sends the request. On each 407 it either lets answer_challenge pick Digest, Basic or NTLM
 * (asking the source through ask) or moves NTLM on to message 3. The request then goes again, on a
 * new connection from reconnect unless message 3 must follow message 2. Refusals are counted by
 * the source per proxy text: each is added when credentials draw a 407 or a dropped connection.
 * The count is cleared on a 200 to credentials or after a forced ask.
 */
#include "transports/proxy_auth.h"

#include "core/format.h"
#include "core/location_error.h"
#include "core/log.h"
#include "core/text.h"
#include "transports/http_auth.h"
#include "transports/ntlm.h"
#include "transports/random_bytes.h"
#include "transports/tunnel_exchange.h"

namespace mirn {
namespace {

constexpr log_category auth_log{"proxy authentication"};
// The location named in every error this file throws from make_auth and its helpers.
constexpr const char* function = "mirn::make_auth";

// 16 random bytes as hex, 32 characters, fresh for each Digest answer.
std::string random_cnonce() { return xstd::to_hex(random_bytes(16)); }

// Decides whether a 407 or a dropped connection counts as a refusal of the credentials sent.
bool sends_credentials(const xstd::http& request) {
    return !request.get("Proxy-Authorization").empty();
}

// A missing parameter gives "", so a challenge without a realm asks with an empty realm.
std::string value_of(const xnet::challenge& parameters, const std::string& name) {
    const auto found = parameters.find(name);
    return found == parameters.end() ? std::string() : found->second;
}

// Reads the rest of `answer`'s body off `connection`, so that the next
// request can follow on it.
void read_off_body(socket& connection, const tunnel_answer& answer, std::int64_t timeout) {
    // No declared size counts as 0 and nothing is read; a declared 1000 with 300 already in body()
    // leaves 700, read in pieces of at most 8000.
    std::uint64_t left = answer.body_size().value_or(0);
    // The min keeps left from wrapping below zero when body() holds more than was declared.
    left -= std::min<std::uint64_t>(left, answer.body().size());
    std::string bytes;
    while (left > 0) {
        connection.receive(bytes, static_cast<std::size_t>(std::min<std::uint64_t>(left, 8000)),
                           static_cast<int>(timeout));
        // An empty receive is taken as the proxy having closed.
        if (bytes.empty()) {
            MIRN_THROW_LOCATION_BECAUSE("mirn::finish_resp", "the proxy closed the connection "
                                                             "within an answer's body");
        }
        left -= bytes.size();
    }
}

}  // namespace

proxy_auth::proxy_auth(object<httpt_password> source, const ip_endpoint& proxy,
                       std::int64_t timeout_seconds)
    : source_(std::move(source)), proxy_(proxy), timeout_(timeout_seconds) {
    // host_ and domain_ are filled once here and go into the NTLM messages; answer_challenge may
    // overwrite domain_ from a "user@domain" name.
    xnet::get_hostname(host_, domain_);
}

object<socket> proxy_auth::reconnect() const {
    object<socket> connection(new socket(socket_kind::stream, proxy_.address, proxy_.port));
    connection->connect(static_cast<int>(timeout_));
    return connection;
}

tunnel_answer proxy_auth::make_auth(object<socket>& connection, xstd::http request) {
    // A tunnel's GET and POST set-ups thus never interleave, so probe_needed_, user_ and password_
    // are changed by one exchange at a time.
    lock exchange_lock(lock_);
    const bool post = request.method() == "POST";
    const bool get = request.method() == "GET";
    const std::string length = request.get("Content-Length");
    // A GET clears the probe flag; only a 407 to this GET sets it again, and later POSTs then
    // probe.
    if (get) probe_needed_ = false;
    // The probe sends the POST with an empty body, so a challenge can arrive before any body is
    // sent; the real length comes back once the probe passes or credentials are set.
    if (post && probe_needed_) {
        log(auth_log, "Using null POST probe to retrieve server challenge");
        request.remove("Content-Length");
        request.add("Content-Length", "0");
    }
    // The request before any credentials are added, used to start NTLM over.
    const xstd::http kept = request;
    ntlm_step step = ntlm_step::none;
    while (true) {
        // A request with a body only has its head sent, so only zero-length requests wait here for
        // an answer.
        if (post && request.get("Content-Length") != "0") {
            send_head(*connection, request);
            return {};  // the body follows at once; the proxy's answer comes at its end
        }
        tunnel_answer answer = exchange_counting_refusals(*connection, request);
        // POST of 512 bytes: the probe with length 0 gets 200, the length goes back to 512, and
        // the next pass sends the head and returns.
        if (answer.status() == 200 && post && length != "0") {
            // The probe passed without a challenge: now the POST itself.
            request.remove("Content-Length");
            request.add("Content-Length", length);
            continue;
        }
        if (answer.status() == 200) {
            // Credentials were accepted, so their refusal count starts again.
            if (sends_credentials(request)) source_->clear_refusals(proxy_.text());
            // A CONNECT's answer body is consumed so the bytes that follow on the tunnel are not
            // taken for it.
            if (request.method() == "CONNECT") read_off_body(*connection, answer, timeout_);
            return answer;
        }
        if (answer.status() != 407) {
            MIRN_THROW_LOCATION_BECAUSE(function, (format("the web proxy answered %1% %2% to the "
                                                          "tunnel's %3%") %
                                                   answer.status() % answer.head().reason() %
                                                   request.method()).str());
        }
        log(auth_log, (format("Proxy authorization required for %1%") % request.method()).str());
        if (get) probe_needed_ = true;
        if (!source_) {
            MIRN_THROW_LOCATION_BECAUSE(function, "the web proxy " + proxy_.text() +
                                                      " asks for a password and none is configured");
        }
        // NTLM message 1 holds no password, so the 407 carrying message 2 is not a refusal.
        if (sends_credentials(request) && step != ntlm_step::sent_1) source_->add_refusal(proxy_.text());
        // A 407 to message 3 means NTLM failed: the credential-free request goes again on a new
        // connection and meets answer_challenge anew.
        if (step == ntlm_step::sent_3) {
            log(auth_log, "NTLM authentication failed, restarting process");
            request = kept;
            step = ntlm_step::restart;
        } else if (step == ntlm_step::sent_1) {
            log(auth_log, "NTLM 2->3");
            xnet::set_ntlm_auth3(request, answer.head(), host_, domain_, user_, password_);
            step = ntlm_step::sent_3;
        } else {
            answer_challenge(request, answer, step);
        }
        // NTLM trace for a POST: probe with length 0, 407; message 1 with length 0, 407 with
        // message 2; message 3 with the real length, whose head is sent before returning at the
        // top of the loop.
        if (post && step != ntlm_step::sent_1 && step != ntlm_step::restart) {
            request.remove("Content-Length");
            request.add("Content-Length", length);
        }
        // Message 2's body is read off first, so the answer to message 3 starts at a fresh head.
        if (step == ntlm_step::sent_3) {
            // Message 3 must travel on the connection that carried message 2.
            read_off_body(*connection, answer, timeout_);
        } else {
            log(auth_log, "Resetting connection");
            // The caller's socket is replaced through the reference.
            connection = reconnect();
        }
        // restart only makes the lines above treat this pass like message 1 (length 0, new
        // connection); the next pass starts from the beginning.
        if (step == ntlm_step::restart) step = ntlm_step::none;
    }
}

void proxy_auth::answer_challenge(xstd::http& request, const tunnel_answer& answer,
                                  ntlm_step& step) {
    // Only xstd::exception is turned into this error; other exceptions pass through.
    xnet::challenge_table challenges;
    try {
        challenges = xnet::get_http_auth(answer.head());
    } catch (const xstd::exception& e) {
        MIRN_THROW_LOCATION_BECAUSE(function, "the web proxy's challenge cannot be read: " + e.message);
    }
    const auto digest = challenges.find("digest");
    const auto basic = challenges.find("basic");
    // Digest is used only when digest_supported accepts its parameters; otherwise Basic, if
    // offered, is taken instead.
    if (digest != challenges.end() && xnet::digest_supported(digest->second)) {
        log(auth_log, "Trying Digest");
        ask(value_of(digest->second, "realm"));
        xnet::set_digest_auth(request, digest->second, user_, password_, random_cnonce());
    } else if (basic != challenges.end()) {
        log(auth_log, "Trying Basic");
        ask(value_of(basic->second, "realm"));
        xnet::set_basic_auth(request, user_, password_);
    } else if (challenges.count("ntlm")) {
        log(auth_log, "Trying NTLM");
        // NTLM offers no realm, so the proxy's text stands in for it.
        ask(proxy_.text());
        // "ann@corp" gives user_ "ann" and domain_ "corp"; a name without '@' keeps the domain set
        // by the constructor.
        if (const std::size_t at = user_.find('@'); at != std::string::npos) {
            domain_ = user_.substr(at + 1);
            user_.resize(at);
        }
        log(auth_log, (format("NTLM user=[%1%] host=[%2%] domain=[%3%]") % user_ % host_ % domain_).str());
        xnet::set_ntlm_auth1(request, host_, domain_);
        step = ntlm_step::sent_1;
    } else {
        log(auth_log, "No known authentication algorithm");
        MIRN_THROW_LOCATION_BECAUSE(function, "the web proxy " + proxy_.text() +
                                                  " offers no authentication scheme this program knows");
    }
}

tunnel_answer proxy_auth::exchange_counting_refusals(socket& connection, const xstd::http& request) {
    try {
        // After counting, the failure is rethrown unchanged.
        return exchange(connection, request, timeout_);
    } catch (...) {
        // A proxy that drops the connection on credentials it refuses ends
        // the tunnel without a 407: that counts as a refusal too.
        if (source_ && sends_credentials(request)) {
            log(auth_log, "The web proxy closed the connection on the credentials sent");
            source_->add_refusal(proxy_.text());
        }
        throw;
    }
}

// With force and 3 refusals the text reads "... refused the user name and password 3 times, and
// the password prompt was cancelled".
std::string cancelled_prompt_reason(const std::string& proxy, bool force, int refusals) {
    if (!force) return "the password prompt for the web proxy " + proxy + " was cancelled";
    return (format("the web proxy %1% refused the user name and password %2% times, and the "
                   "password prompt was cancelled") % proxy % refusals).str();
}

void proxy_auth::ask(const std::string& realm) {
    // With max_refusals 3, counts 0 to 2 ask normally and 3 or more ask with force.
    const int refusals = source_->refusals(proxy_.text());
    const bool force = refusals >= max_refusals;
    try {
        // Any exception from the source counts as a cancel; its own reason is replaced by
        // cancelled_prompt_reason.
        source_->httpt_password_event(proxy_.text(), force, realm, user_, password_);
    } catch (...) {
        MIRN_THROW_LOCATION_BECAUSE(function, cancelled_prompt_reason(proxy_.text(), force, refusals));
    }
    // After a forced ask succeeds, the count starts over, so the next forced ask comes only after
    // three more refusals.
    if (force) source_->clear_refusals(proxy_.text());
}

}  // namespace mirn
