#pragma once
// One libcurl easy handle with the options every request of the system HTTP
// stack shares: HTTP/1.1, no redirects, no "Expect:" header, the proxy given
// (or none, whatever the environment says: discovery has read it), proxy
// authentication of any scheme libcurl knows, server certificates verified
// on HTTPS. Owned by one thread at a time, as libcurl requires.

#include <curl/curl.h>

#include <cstdint>
#include <string>

#include "core/object.h"
#include "transports/ssl_ctx.h"

namespace mirn {

// libcurl's global set-up (not thread-safe in libcurl: done once, here). The
// transports call it on the thread that makes them, before their transfer
// threads start: OpenSSL keeps state of the thread that first loads its
// configuration, and a transfer thread may still be ending when the process
// exits, its state then reported as leaked.
void curl_global_setup();

// Where a request goes and how.
struct curl_route {
    std::string proxy;  // "host:port", or "" for a direct connection
    // Trusted authorities of HTTPS servers (the system's and any CA file);
    // empty: libcurl's defaults.
    object<ssl_ctx> trust;
    std::int64_t connect_timeout_seconds = 30;
};

class curl_easy {
public:
    // Throws code 20005 naming "mirn::curl_easy" when libcurl cannot make a handle.
    explicit curl_easy(const curl_route& route);
    ~curl_easy();
    curl_easy(const curl_easy&) = delete;
    curl_easy& operator=(const curl_easy&) = delete;

    CURL* get() const { return easy_; }

    // Sets an option; a refusal throws naming the option.
    template <class T>
    void set(CURLoption option, T value) {
        check(curl_easy_setopt(easy_, option, value), option);
    }
    // Replaces the request's extra header lines ("Name: value"; "Name:"
    // removes a header libcurl would add).
    void set_headers(std::initializer_list<const char*> lines);
    void set_proxy_login(const std::string& user, const std::string& password);

    // Runs the request; "" when it completed, else libcurl's reason.
    std::string perform();
    long response_code() const;
    // The proxy's answer to CONNECT (HTTPS through a proxy), 0 if none.
    long connect_code() const;
    // The proxy authentication schemes the last 407 offered (CURLAUTH_ bits).
    long proxy_schemes_offered() const;

private:
    void check(CURLcode code, CURLoption option) const;

    CURL* easy_;
    curl_slist* headers_ = nullptr;
    object<ssl_ctx> trust_;
    char error_[CURL_ERROR_SIZE] = {};
};

// "http://proxy" for libcurl from "host[:port]"; a proxy without a port is
// on 8080, as the proxy option reads it.
std::string curl_proxy_url(const std::string& proxy);

}  // namespace mirn
