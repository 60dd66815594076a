/*
 * Fetches PAC scripts, keeps each for settings.cache_time under its URL, and evaluates one for a
 * destination's http and https URLs to build a list string. fetch_pac_script looks in the cache
 * under cache_lock, drops a stale entry, downloads with the lock released, then stores the script.
 * pac_proxy_list chains the fetch and pac_script_proxy_list; each failure gives "" and a "no proxy
 * from PAC" log line with its reason.
 */
#include "transports/pac_proxy.h"

#include <map>
#include <mutex>
#include <optional>

#include "core/format.h"
#include "core/log_text.h"
#include "transports/auto_transport_log.h"
#include "transports/error_cause.h"
#include "transports/pac_answer.h"

namespace mirn {
namespace {

// Every path that gives up on PAC logs through here, so each such line starts with "no proxy from
// PAC: ".
void no_proxy_from_pac(const std::string& why) {
    log(auto_transport_log, "no proxy from PAC: " + why);
}

// fetched is on steady_clock, so a change of the wall clock neither expires an entry early nor
// keeps it longer.
struct cached_script {
    std::string script;
    std::chrono::steady_clock::time_point fetched;
};

std::mutex cache_lock;
// The map is built on first use; every access in this file takes cache_lock first.
std::map<std::string, cached_script>& script_cache() {
    static std::map<std::string, cached_script> cache;  // guarded by cache_lock
    return cache;
}

}  // namespace

std::optional<std::string> fetch_pac_script(const std::string& url, const pac_settings& settings) {
    // Taken before the lookup and stored with the script, so an entry's age also counts the time
    // its download took.
    const auto now = std::chrono::steady_clock::now();
    {
        const std::lock_guard<std::mutex> guard(cache_lock);
        auto& cache = script_cache();
        const auto found = cache.find(url);
        // With cache_time 60 s, an entry fetched 59 s ago is returned; one fetched 60 s ago is
        // fetched again (strict <).
        if (found != cache.end() && now - found->second.fetched < settings.cache_time) {
            return found->second.script;
        }
        // Dropping a stale entry here means a failed download leaves nothing old to be served
        // later; erasing an absent key does nothing.
        cache.erase(url);
    }
    // The lock is not held while downloading, so two callers with the same URL may both download;
    // the later store wins.
    try {
        log(auto_transport_log, (format("fetching PAC [%1%]") % url).str());
        std::string script = download_small(url, settings.download);
        const std::lock_guard<std::mutex> guard(cache_lock);
        script_cache()[url] = {script, now};
        return script;
    } catch (...) {
        no_proxy_from_pac((format("cannot fetch [%1%]: %2%") % url % current_cause()).str());
        return std::nullopt;
    }
}

std::string pac_url_of(const std::string& proxy_text) {
    if (proxy_text.rfind("pac+", 0) != 0) return {};
    return proxy_text.substr(4);
}

std::string pac_script_proxy_list(const std::string& script, const std::string& destination,
                                  const pac_system& system, const pac_limits& limits) {
    std::string list;
    // Each scheme gets its own evaluation: if the http URL yields a proxy and the https URL yields
    // "" (logged as DIRECT), the list is "http=" followed by that proxy, with no https item.
    for (const char* scheme : {"http", "https"}) {
        const std::string url = std::string(scheme) + "://" + destination + "/";
        const pac_result result = evaluate_pac(script, url, destination, system, limits);
        // A failure in either pass discards the whole list, even an http item already built.
        if (!result.ok) {
            no_proxy_from_pac(result.error);
            return {};
        }
        const std::optional<std::string> proxy = pac_answer_proxy(result.answer);
        if (!proxy) {
            no_proxy_from_pac("the script answered [" + loggable(result.answer, 200) + "]");
            return {};
        }
        log(auto_transport_log, (format("Proxy for [%1%]: [%2%]") % url %
                                 (proxy->empty() ? std::string("DIRECT") : *proxy)).str());
        if (proxy->empty()) continue;
        if (!list.empty()) list += ';';
        list += std::string(scheme) + "=" + *proxy;
    }
    return list;
}

std::string pac_proxy_list(const std::string& url, const std::string& destination,
                           const pac_system& system, const pac_settings& settings) {
    const std::optional<std::string> script = fetch_pac_script(url, settings);
    // fetch_pac_script has already logged why.
    if (!script) return {};
    return pac_script_proxy_list(*script, destination, system, settings.evaluation);
}

}  // namespace mirn
