/*
 * Keeps one proxy_login under a mutex for every thread of a transport and refreshes it from the
 * password source when the proxy refuses it. refused() asks the source again only on the first ask
 * or when the refused credentials are still the current ones, so several threads meeting the same
 * 407 lead to one ask. accepted() clears the source's refusal count.
 */
#include "transports/curl_proxy_login.h"

#include "core/location_error.h"
#include "transports/proxy_auth.h"

namespace mirn {
namespace {
constexpr const char* function = "mirn::curl_proxy_login";
}  // namespace

curl_proxy_login::curl_proxy_login(object<httpt_password> source, std::string proxy)
    : source_(std::move(source)), proxy_(std::move(proxy)) {}

proxy_login curl_proxy_login::current() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return login_;
}

void curl_proxy_login::refused(const proxy_login& used, const std::string& realm) {
    const std::lock_guard<std::mutex> guard(lock_);
    // Another thread got new credentials since: try those first.
    if (asked_ && used != login_) return;
    if (!source_) {
        MIRN_THROW_LOCATION_BECAUSE(function, "the web proxy " + proxy_ +
                                                  " asks for a password and none is configured");
    }
    // The first ask only reads the source's stored count, and each later ask adds this refusal
    // first. With max_refusals 3, the third counted refusal forces the prompt.
    const int refusals = asked_ ? source_->add_refusal(proxy_) : source_->refusals(proxy_);
    const bool force = refusals >= max_refusals;
    try {
        source_->httpt_password_event(proxy_, force, realm, login_.user, login_.password);
    } catch (...) {
        MIRN_THROW_LOCATION_BECAUSE(function, cancelled_prompt_reason(proxy_, force, refusals));
    }
    asked_ = true;
    // After a forced ask the count starts over, so refusals are counted anew before the next
    // prompt.
    if (force) source_->clear_refusals(proxy_);
}

void curl_proxy_login::accepted(const proxy_login& used) {
    const std::lock_guard<std::mutex> guard(lock_);
    // An empty user means no credentials were sent, so there is no refusal to clear.
    if (source_ && !used.user.empty()) source_->clear_refusals(proxy_);
}

std::string challenge_realm(const std::string& challenge) {
    const std::size_t at = challenge.find("realm=\"");
    if (at == std::string::npos) return {};
    // 7 is the length of realm=" and a realm with no closing quote runs to the end of the text.
    const std::size_t start = at + 7;
    const std::size_t end = challenge.find('"', start);
    return challenge.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace mirn
