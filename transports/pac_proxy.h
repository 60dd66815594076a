#pragma once
// Proxies from a PAC script: fetched with libcurl without a proxy, within a
// size and a time limit, kept in memory (and for a short while, so the
// attempts of one connection cycle fetch it once), and evaluated for the
// destination's http and https URLs. Never fails: a script that cannot be
// had or run, or answers garbage, gives "" and the log line "no proxy from
// PAC" with the reason.

#include <chrono>
#include <optional>
#include <string>

#include "transports/pac_engine.h"
#include "transports/wininet_simple.h"

namespace mirn {

struct pac_settings {
    download_limits download{1u << 20, std::chrono::milliseconds(4000)};
    pac_limits evaluation{std::chrono::milliseconds(1500), 16u << 20};
    std::chrono::seconds cache_time{60};
};

// "pac+URL" (as a proxy variable or libproxy gives it) names a PAC script:
// its URL, or "" for any other text.
std::string pac_url_of(const std::string& proxy_text);

// The script at `url`, from the short-lived cache or fetched; none, with
// "no proxy from PAC: cannot fetch [URL]: REASON" in the log, when it
// cannot be had.
std::optional<std::string> fetch_pac_script(const std::string& url, const pac_settings& settings);

// The list string ("http=X;https=Y", items only for answers naming a
// proxy) of the script at `url` for `destination`.
std::string pac_proxy_list(const std::string& url, const std::string& destination,
                           const pac_system& system, const pac_settings& settings = {});

// The list string of an already fetched script; "" with the log line when
// it fails or answers garbage.
std::string pac_script_proxy_list(const std::string& script, const std::string& destination,
                                  const pac_system& system, const pac_limits& limits);

}  // namespace mirn
