/*
 * Finds the machine's DNS domain from LOCALDOMAIN, the resolver file or the host name, and turns
 * it into wpad.dat addresses for that domain and its parents. These are fetched in order until one
 * serves a PAC script, which is then evaluated for a destination. A single process-wide entry
 * guarded by found_lock remembers which address served for which domain, or that none did.
 * Repeated discoveries within the cache time therefore skip the failed fetches.
 */
#include "transports/wpad.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/format.h"
#include "transports/auto_transport_log.h"

namespace mirn {
namespace {

// Atomic: written at start-up and read from any thread without a lock.
std::atomic<bool> wanted{false};

// resolv.conf is a few lines; more than this is not one.
constexpr std::size_t resolv_conf_most_bytes = 64u << 10;

std::string lower_case(std::string text) {
    // Each byte goes through unsigned char, as std::tolower of a negative char is undefined.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "Example.COM." to "example.com"; "" for a name that is not one (blanks,
// empty labels, characters a host name cannot hold).
std::string domain_name(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    // A leading dot or an empty label rejects the name: ".com" and "a..b" both give "".
    if (text.empty() || text.front() == '.' || text.find("..") != std::string::npos) return {};
    const bool plain = std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '.' || c == '_';
    });
    return plain ? lower_case(text) : std::string();
}

std::string first_word(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    words >> word;
    return word;
}

// The domain the resolver's file names: its last "search" or "domain" line
// decides, as for the resolver itself.
std::string resolv_conf_domain(const std::string& resolv_conf) {
    std::istringstream lines(resolv_conf);
    std::string line;
    std::string domain;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        // Every matching line overwrites domain, so the last one decides, and only the first name
        // of a search list counts: "search a.example b.example" gives "a.example".
        if (keyword != "search" && keyword != "domain") continue;
        std::string rest;
        std::getline(words, rest);
        domain = first_word(rest);
    }
    return domain;
}

std::string read_resolv_conf() {
    std::ifstream file("/etc/resolv.conf", std::ios::binary);
    std::string text(resolv_conf_most_bytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // At most 64 KiB are kept; a file that cannot be opened reads nothing, so gcount is 0 and the
    // text is empty.
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

std::string this_host_name() {
    char name[256] = {};
    // The buffer starts zeroed and one byte is held back, so a name cut short still ends in a
    // null; a failing call gives "".
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

void log_line(const std::string& text) { log(auto_transport_log, text); }

// Which candidate served a script for which domain, and when that was
// found; guarded by found_lock. An empty url: none served.
struct wpad_finding {
    std::string domain;
    std::string url;
    std::chrono::steady_clock::time_point when;
};
std::mutex found_lock;
std::optional<wpad_finding> last_finding;

// The entry counts only for the same domain and while younger than cache_time; at exactly
// cache_time it is already stale.
std::optional<wpad_finding> recent_finding(const std::string& domain, std::chrono::seconds cache_time) {
    const std::lock_guard<std::mutex> guard(found_lock);
    if (!last_finding || last_finding->domain != domain ||
        std::chrono::steady_clock::now() - last_finding->when >= cache_time) {
        return std::nullopt;
    }
    return last_finding;
}

void keep_finding(wpad_finding finding) {
    const std::lock_guard<std::mutex> guard(found_lock);
    last_finding = std::move(finding);
}

// The script of the first candidate that serves one, and its address.
std::optional<std::pair<std::string, std::string>> first_served_script(
    const std::string& domain, const pac_settings& settings) {
    if (const std::optional<wpad_finding> known = recent_finding(domain, settings.cache_time)) {
        // A remembered failure answers at once; a remembered address that no longer serves falls
        // through to trying every candidate again.
        if (known->url.empty()) return std::nullopt;
        if (std::optional<std::string> script = fetch_pac_script(known->url, settings)) {
            return std::make_pair(known->url, std::move(*script));
        }
    }
    for (const std::string& url : wpad_candidate_urls(domain)) {
        log_line((format("WPAD: trying [%1%]") % url).str());
        if (std::optional<std::string> script = fetch_pac_script(url, settings)) {
            keep_finding({domain, url, std::chrono::steady_clock::now()});
            return std::make_pair(url, std::move(*script));
        }
    }
    // None served: the empty url is kept so that later calls within cache_time fetch nothing.
    keep_finding({domain, {}, std::chrono::steady_clock::now()});
    return std::nullopt;
}

}  // namespace

void set_wpad_wanted(bool wanted_now) { wanted = wanted_now; }
bool wpad_wanted() { return wanted; }

std::string wpad_domain(const environment_lookup& lookup, const std::string& resolv_conf,
                        const std::string& host_name) {
    // An unusable LOCALDOMAIN falls through to the resolver file rather than ending the search.
    if (const std::optional<std::string> local = lookup("LOCALDOMAIN")) {
        if (std::string domain = domain_name(first_word(*local)); !domain.empty()) return domain;
    }
    if (std::string domain = domain_name(resolv_conf_domain(resolv_conf)); !domain.empty()) return domain;
    const std::size_t dot = host_name.find('.');
    // For example "pc.lab.example.com" gives "lab.example.com"; a host name without a dot gives
    // "".
    return dot == std::string::npos ? std::string() : domain_name(host_name.substr(dot + 1));
}

std::vector<std::string> wpad_candidate_urls(const std::string& domain) {
    std::vector<std::string> urls;
    if (domain.empty()) return urls;
    std::string rest = domain;
    // A one-label domain is the local network's own; a parent with one label
    // left is a top-level domain, where "wpad" is anybody's.
    do {
        urls.push_back("http://wpad." + rest + "/wpad.dat");
        const std::size_t dot = rest.find('.');
        if (dot == std::string::npos) break;
        rest.erase(0, dot + 1);
    } while (rest.find('.') != std::string::npos && urls.size() < wpad_most_candidates);
    return urls;
}

std::string machine_wpad_domain(const environment_lookup& lookup) {
    // Reads the resolver file and the host name anew on each call.
    return wpad_domain(lookup, read_resolv_conf(), this_host_name());
}

std::string wpad_proxy_list(const std::string& destination, const std::string& domain,
                            const pac_system& system, const pac_settings& settings) {
    if (domain.empty()) {
        log_line("WPAD: this machine names no DNS domain: no script to look for");
        return {};
    }
    const auto served = first_served_script(domain, settings);
    if (!served) {
        log_line((format("WPAD: no script found for the domain [%1%]") % domain).str());
        return {};
    }
    log_line((format("PAC: [%1%]") % served->first).str());
    // The serving script's address is logged, then the script is evaluated for destination with
    // settings.evaluation.
    return pac_script_proxy_list(served->second, destination, system, settings.evaluation);
}

}  // namespace mirn
