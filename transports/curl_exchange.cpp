/*
 * Runs one libcurl request, routing its header, body and progress callbacks through this object as
 * their user pointer; it must stay at its address while the handle is used. run repeats the
 * request for as long as the proxy answers 407 and a login source exists, resetting the
 * per-request state each round. header_line tracks each response's status, Server header and first
 * proxy challenge. Only a 200 response's body reaches the caller. A cancel flag aborts the
 * transfer through the progress callback and becomes a closed-transport error.
 */
#include "transports/curl_exchange.h"

#include <cstdlib>

#include "core/format.h"
#include "core/location_error.h"
#include "core/log.h"
#include "core/text.h"

namespace mirn {
namespace {

constexpr log_category exchange_log{"WinINet connect thread"};

bool starts_with_nocase(std::string_view line, std::string_view prefix) {
    return line.size() >= prefix.size() &&
           xstd::to_lower(line.substr(0, prefix.size())) == xstd::to_lower(prefix);
}

}  // namespace

curl_exchange::curl_exchange(curl_easy& easy, curl_proxy_login* login,
                             const std::atomic<bool>* cancel)
    : easy_(easy), login_(login), cancel_(cancel) {
    easy_.set(CURLOPT_HEADERFUNCTION, &curl_exchange::on_header);
    easy_.set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    easy_.set(CURLOPT_WRITEFUNCTION, &curl_exchange::on_body);
    easy_.set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    easy_.set(CURLOPT_XFERINFOFUNCTION, &curl_exchange::on_progress);
    easy_.set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    // Progress callbacks are off by default in libcurl; they are turned on so on_progress can poll
    // the cancel flag.
    easy_.set(CURLOPT_NOPROGRESS, 0L);
}

long curl_exchange::run(const char* function, const body_function& body, const head_function& head) {
    body_ = &body;
    // body and head are kept as pointers that are valid only during this call; an empty head
    // function is stored as null.
    head_ = head ? &head : nullptr;
    for (;;) {
        const proxy_login login = login_ ? login_->current() : proxy_login{};
        if (!login.user.empty()) easy_.set_proxy_login(login.user, login.password);
        status_ = 0;
        delivering_ = false;
        challenge_.clear();
        body_bytes_ = 0;
        const std::string error = easy_.perform();
        // A 407 can come from the CONNECT of an HTTPS tunnel or from a plain HTTP proxy's
        // response, so both codes are checked.
        const bool proxy_refused = easy_.connect_code() == 407 || easy_.response_code() == 407;
        // Checked before anything else, so a transfer aborted by on_progress is reported as closed
        // rather than as libcurl's abort error.
        if (cancel_ && cancel_->load()) MIRN_THROW_LOCATION_BECAUSE(function, "the transport was closed");
        if (proxy_refused) {
            log(exchange_log, "proxy authentication required");
            if (!login_) {
                MIRN_THROW_LOCATION_BECAUSE(function, "the web proxy asks for a password");
            }
            // The refused login and the realm of the first challenge go to the source, and the
            // next round uses whatever current() then returns.
            login_->refused(login, challenge_realm(challenge_));
            continue;
        }
        if (!error.empty()) MIRN_THROW_LOCATION_BECAUSE(function, error);
        if (login_) login_->accepted(login);
        return easy_.response_code();
    }
}

void curl_exchange::header_line(std::string_view line) {
    if (starts_with_nocase(line, "HTTP/")) {
        const std::size_t blank = line.find(' ');
        // For "HTTP/1.1 407 Proxy Authentication Required", the three characters after the first
        // blank give 407; a line with no blank gives 0.
        status_ = blank == std::string_view::npos
                      ? 0
                      : std::strtol(std::string(line.substr(blank + 1, 3)).c_str(), nullptr, 10);
        // Each status line starts a new response, so delivery and the Server value are reset.
        delivering_ = false;
        server_.clear();
        return;
    }
    if (starts_with_nocase(line, "Server:")) {
        server_ = xstd::trim(" \t\r\n", line.substr(7));
        return;
    }
    if (starts_with_nocase(line, "Proxy-Authenticate:")) {
        const std::string value = xstd::trim(" \t\r\n", line.substr(19));
        log(exchange_log, (format("proxy authenticate: %1%") % value).str());
        // Only the first challenge seen in this round is kept, because challenge_ is cleared once
        // per round.
        if (challenge_.empty()) challenge_ = value;
        return;
    }
    // A blank line ends a header block; only after a 200's headers does the body go to the caller,
    // and head runs once for each such block.
    if ((line == "\r\n" || line == "\n") && status_ == 200) {
        delivering_ = true;
        if (head_) (*head_)();
    }
}

std::size_t curl_exchange::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    static_cast<curl_exchange*>(self)->header_line(std::string_view(data, size * count));
    return size * count;
}

std::size_t curl_exchange::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* exchange = static_cast<curl_exchange*>(self);
    const std::size_t length = size * count;
    if (!exchange->delivering_) return length;  // a 407's (or an error's) page
    exchange->body_bytes_ += length;
    // Returning 0 makes libcurl abort the transfer with a write error, which run then throws as
    // libcurl's reason.
    if (!(*exchange->body_)(std::string_view(data, length))) return 0;
    return length;
}

int curl_exchange::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* exchange = static_cast<curl_exchange*>(self);
    // A non-zero return makes libcurl abort the transfer.
    return exchange->cancel_ && exchange->cancel_->load() ? 1 : 0;
}

}  // namespace mirn
