#pragma once
// wininet_simple: the system HTTP stack's small one-shot downloader (a logo,
// a PAC script). The whole body is fetched into memory within a size and a
// time limit, then handed out in chunks; nothing goes to a file.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/object.h"
#include "transports/ssl_ctx.h"

namespace mirn {

struct download_limits {
    std::size_t max_bytes = 4u << 20;
    std::chrono::milliseconds time{10000};
};

class wininet_simple {
public:
    static constexpr std::size_t chunk_size = 70000;

    // `proxy` "host:port" or "" for a direct connection.
    explicit wininet_simple(std::string proxy = "", object<ssl_ctx> trust = {});

    // Fetches http(s)://host:port/path (path with its leading "/") and
    // returns the body's length as its Content-Length gave it, -1 without
    // one. Not 200, over the limits, or no connection: throws code 20005
    // naming "mirn::wininet_simple::get" with the reason.
    std::int64_t get(const std::string& host, std::uint16_t port, bool secure,
                     const std::string& path, const download_limits& limits = {});
    // The same for a whole URL.
    std::int64_t get_url(const std::string& url, const download_limits& limits = {});
    // The next at most chunk_size bytes of the body; "" at its end. Before a
    // get: throws naming "mirn::wininet_simple::receive".
    std::string receive();

private:
    const std::string proxy_;
    const object<ssl_ctx> trust_;
    bool fetched_ = false;
    std::string body_;
    std::size_t offset_ = 0;
};

// The body of `url` (see wininet_simple::get_url).
std::string download_small(const std::string& url, const download_limits& limits,
                           const std::string& proxy = "");

}  // namespace mirn
