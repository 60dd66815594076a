/*
 * Wraps one libcurl easy handle. The constructor applies the shared request options from a
 * curl_route, and set() checks every option it passes on. perform, response_code, connect_code and
 * proxy_schemes_offered run the request and read its results. The object owns its header list and
 * the error buffer libcurl writes into. It also keeps the route's SSL context alive, because
 * libcurl only gets a raw pointer to it for the trust callback.
 */
#include "transports/curl_easy.h"

#include <openssl/ssl.h>

#include <mutex>

#include "core/exception.h"
#include "core/location_error.h"
#include "transports/connect_target.h"

namespace mirn {
namespace {

// Gives libcurl's OpenSSL context the trust store of ours, which holds the
// system's authorities and any CA file the configuration names.
CURLcode share_trust(CURL*, void* native_context, void* user) {
    // libcurl calls this when it builds the OpenSSL context of a connection; set1 takes its own
    // reference to our store, so both contexts share one set of authorities.
    auto* ours = static_cast<ssl_ctx*>(user);
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(native_context),
                            SSL_CTX_get_cert_store(ours->native()));
    return CURLE_OK;
}

}  // namespace

void curl_global_setup() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string curl_proxy_url(const std::string& proxy) {
    if (const std::optional<connect_target> target = parse_connect_target(proxy)) {
        return "http://" + target->host + ":" + std::to_string(target->ports.front());
    }
    return "http://" + proxy + ":8080";
}

curl_easy::curl_easy(const curl_route& route) : easy_(nullptr), trust_(route.trust) {
    curl_global_setup();
    easy_ = curl_easy_init();
    if (easy_ == nullptr) MIRN_THROW_LOCATION_BECAUSE("mirn::curl_easy", "libcurl made no handle");
    set(CURLOPT_ERRORBUFFER, error_);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_CONNECTTIMEOUT, long(route.connect_timeout_seconds));
    // Discovery has applied no_proxy already; libcurl must not read the
    // environment again.
    set(CURLOPT_PROXY, route.proxy.empty() ? "" : curl_proxy_url(route.proxy).c_str());
    set(CURLOPT_NOPROXY, "");
    set(CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // Without a trust context, libcurl keeps its own CA defaults. trust_ holds the context so that
    // the raw pointer given to share_trust stays valid for the handle's life.
    if (trust_) {
        set(CURLOPT_SSL_CTX_FUNCTION, &share_trust);
        set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(trust_.get()));
    }
}

curl_easy::~curl_easy() {
    // The handle is cleaned up first because it may still point at headers_.
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
}

void curl_easy::check(CURLcode code, CURLoption option) const {
    if (code == CURLE_OK) return;
    MIRN_THROW_LOCATION_BECAUSE("mirn::curl_easy", "libcurl refused option " +
                                                       std::to_string(int(option)) + ": " +
                                                       curl_easy_strerror(code));
}

void curl_easy::set_headers(std::initializer_list<const char*> lines) {
    curl_slist* list = nullptr;
    for (const char* line : lines) {
        // On failure curl_slist_append returns null, so the partial list is freed here before
        // throwing.
        curl_slist* longer = curl_slist_append(list, line);
        if (longer == nullptr) {
            curl_slist_free_all(list);
            MIRN_THROW_LOCATION_BECAUSE("mirn::curl_easy", "out of memory for header lines");
        }
        list = longer;
    }
    set(CURLOPT_HTTPHEADER, list);
    // The old list is freed only after the handle points at the new one.
    curl_slist_free_all(headers_);
    headers_ = list;
}

void curl_easy::set_proxy_login(const std::string& user, const std::string& password) {
    set(CURLOPT_PROXYUSERNAME, user.c_str());
    set(CURLOPT_PROXYPASSWORD, password.c_str());
}

std::string curl_easy::perform() {
    // libcurl does not always write the buffer, so it is cleared to keep an earlier call's message
    // from being returned; curl_easy_strerror is the fallback.
    error_[0] = 0;
    const CURLcode code = curl_easy_perform(easy_);
    if (code == CURLE_OK) return {};
    return error_[0] != 0 ? std::string(error_) : std::string(curl_easy_strerror(code));
}

long curl_easy::response_code() const {
    long code = 0;
    // A failed query leaves 0, which callers read as no response.
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

long curl_easy::connect_code() const {
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &code);
    return code;
}

long curl_easy::proxy_schemes_offered() const {
    long schemes = 0;
    curl_easy_getinfo(easy_, CURLINFO_PROXYAUTH_AVAIL, &schemes);
    return schemes;
}

}  // namespace mirn
