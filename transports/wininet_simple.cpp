/*
 * Fetches one URL through libcurl with the given proxy and trust, keeping the whole body in memory
 * under a size and a time cap, then hands it out in chunk_size pieces through receive. Each
 * get_url starts over, and receive gives bytes only after a get_url has succeeded.
 */
#include "transports/wininet_simple.h"

#include "core/format.h"
#include "core/location_error.h"
#include "transports/curl_exchange.h"

namespace mirn {
namespace {
constexpr const char* get_function = "mirn::wininet_simple::get";
}  // namespace

wininet_simple::wininet_simple(std::string proxy, object<ssl_ctx> trust)
    : proxy_(std::move(proxy)), trust_(std::move(trust)) {}

std::int64_t wininet_simple::get(const std::string& host, std::uint16_t port, bool secure,
                                 const std::string& path, const download_limits& limits) {
    return get_url(std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) +
                       path,
                   limits);
}

std::int64_t wininet_simple::get_url(const std::string& url, const download_limits& limits) {
    // Reset first, so that after a failed fetch receive throws rather than hand out an earlier
    // body.
    fetched_ = false;
    body_.clear();
    offset_ = 0;
    curl_route route{proxy_, trust_};
    // Whole seconds, at least one: a 500 ms limit truncates to 0 and is raised to 1 for the
    // connect.
    route.connect_timeout_seconds = std::max<std::int64_t>(
        1, std::chrono::duration_cast<std::chrono::seconds>(limits.time).count());
    curl_easy easy(route);
    curl_exchange exchange(easy, nullptr, nullptr);
    easy.set(CURLOPT_URL, url.c_str());
    easy.set(CURLOPT_TIMEOUT_MS, long(limits.time.count()));
    easy.set(CURLOPT_USERAGENT, "QORGlint");
    bool over = false;
    const long status = [&] {
        try {
            return exchange.run(get_function, [&](std::string_view bytes) {
                // Written as a subtraction, since body_ never grows past max_bytes: with max_bytes
                // 10 and 8 bytes held, a 3-byte piece stops the transfer.
                if (bytes.size() > limits.max_bytes - body_.size()) {
                    over = true;
                    return false;
                }
                body_ += bytes;
                return true;
            });
        } catch (...) {
            // An exception is swallowed only when the size cut caused it, so the size message
            // below replaces the transfer's own error.
            if (!over) throw;
            return 0L;
        }
    }();
    if (over) {
        MIRN_THROW_LOCATION_BECAUSE(
            get_function, (format("%1% is larger than %2% bytes") % url % limits.max_bytes).str());
    }
    if (status != 200) {
        MIRN_THROW_LOCATION_BECAUSE(get_function,
                                    (format("%1% was answered with status %2%") % url % status).str());
    }
    fetched_ = true;
    curl_off_t length = -1;
    curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // A missing Content-Length reads as -1 and is returned as such.
    return length < 0 ? -1 : static_cast<std::int64_t>(length);
}

std::string wininet_simple::receive() {
    if (!fetched_) MIRN_THROW_LOCATION_BECAUSE("mirn::wininet_simple::receive", "nothing was fetched");
    // At the end offset_ equals the body's size and substr gives "": a 150000-byte body gives
    // 70000, 70000, 10000, then "".
    std::string chunk = body_.substr(offset_, chunk_size);
    offset_ += chunk.size();
    return chunk;
}

std::string download_small(const std::string& url, const download_limits& limits,
                           const std::string& proxy) {
    wininet_simple download(proxy);
    download.get_url(url, limits);
    std::string body;
    for (std::string chunk = download.receive(); !chunk.empty(); chunk = download.receive()) {
        body += chunk;
    }
    return body;
}

}  // namespace mirn
