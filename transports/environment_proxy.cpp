/*
 * Derives a proxy list string for a destination from environment variables fetched through a
 * lookup function. environment_proxy_list first checks that some proxy variable is set, then lets
 * no_proxy exempt the destination. After that it turns the http and https variables each into
 * host[:port] with proxy_from_variable and joins them. first_set prefers the lower-case name and
 * skips blank values.
 */
#include "transports/environment_proxy.h"

#include <cstdlib>
#include <cstdint>
#include <vector>

#include "core/format.h"
#include "core/text.h"
#include "transports/auto_transport_log.h"
#include "transports/ip_endpoint.h"

namespace mirn {
namespace {

void log_line(const std::string& text) { log(auto_transport_log, text); }

// "10.0.0.0/8" covers `address`.
bool network_covers(const std::string& entry, std::uint32_t address) {
    // Without a slash the whole entry must parse as an address and bits stays 32, which makes this
    // an exact match.
    const std::size_t slash = entry.find('/');
    const std::optional<std::uint32_t> network = parse_dotted_quad(entry.substr(0, slash));
    if (!network) return false;
    int bits = 32;
    if (slash != std::string::npos) {
        const std::string tail = entry.substr(slash + 1);
        if (tail.empty() || tail.size() > 2 || tail.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        bits = std::stoi(tail);
        if (bits > 32) return false;
    }
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
    return (*network & mask) == (address & mask);
}

// "name:port" without the port; an address or name without one as it is.
std::string without_port(const std::string& entry) {
    const std::size_t colon = entry.rfind(':');
    // An entry with more than one colon stays whole, while "host:8080" gives "host".
    if (colon == std::string::npos || entry.find(':') != colon) return entry;
    return entry.substr(0, colon);
}

}  // namespace

std::optional<std::string> process_environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // An unset variable gives none, and a set but empty one gives "", so the two stay distinct.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> first_set(const environment_lookup& lookup,
                                     std::initializer_list<const char*> names) {
    for (const char* name : names) {
        std::optional<std::string> value = lookup(name);
        // Values of only blanks and tabs count as unset, so a lower-case name set to " " falls
        // through to the upper-case one; the value returned is trimmed.
        if (value && !xstd::trim(" \t", *value).empty()) return xstd::trim(" \t", *value);
    }
    return std::nullopt;
}

std::optional<std::string> proxy_from_variable(const std::string& variable, const std::string& value) {
    std::string rest = value;
    const std::size_t scheme_end = rest.find("://");
    if (scheme_end != std::string::npos) {
        const std::string scheme = xstd::to_lower(rest.substr(0, scheme_end));
        if (scheme != "http" && scheme != "https") {
            log_line((format("%1%: ignoring the %2% proxy [%3%]: only web proxies carry the tunnel") %
                      variable % scheme % value).str());
            return std::nullopt;
        }
        rest.erase(0, scheme_end + 3);
    }
    rest = rest.substr(0, rest.find('/'));
    const std::size_t at = rest.rfind('@');
    if (at != std::string::npos) rest.erase(0, at + 1);
    if (rest.empty() || rest.front() == ':') {
        log_line((format("%1%: no proxy host in [%2%]") % variable % value).str());
        return std::nullopt;
    }
    return rest;
}

bool no_proxy_exempts(const std::string& no_proxy, const std::string& destination) {
    const std::string host = xstd::to_lower(destination);
    // An address destination is matched only against networks and exact entries; the suffix rule
    // below is for names.
    const std::optional<std::uint32_t> address = parse_dotted_quad(host);
    for (std::string entry : xstd::split(", \t", xstd::to_lower(no_proxy))) {
        if (entry == "*") return true;
        // For an address destination a slashed entry is read only as a network and never reaches
        // name matching.
        if (address && entry.find('/') != std::string::npos) {
            if (network_covers(entry, *address)) return true;
            continue;
        }
        entry = without_port(entry);
        // "*.example.com" and ".example.com" both reduce to "example.com".
        if (entry.rfind("*.", 0) == 0) entry.erase(0, 1);
        if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
        if (entry.empty()) continue;
        if (host == entry) return true;
        // A suffix match needs a dot before it: "example.com" exempts "a.example.com" but not
        // "badexample.com".
        if (!address && host.size() > entry.size() &&
            host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
            host[host.size() - entry.size() - 1] == '.') {
            return true;
        }
    }
    return false;
}

std::optional<std::string> environment_proxy_list(const std::string& destination,
                                                  const environment_lookup& lookup) {
    // No proxy variable at all gives none rather than "", so callers can tell "no environment
    // proxy" from "exempted".
    if (!first_set(lookup, {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"})) {
        return std::nullopt;
    }
    if (const std::optional<std::string> no_proxy = first_set(lookup, {"no_proxy", "NO_PROXY"})) {
        if (no_proxy_exempts(*no_proxy, destination)) {
            log_line((format("no_proxy [%1%] exempts [%2%]: no proxy from the environment") %
                      *no_proxy % destination).str());
            return std::string();
        }
    }
    std::string list;
    // http comes before https, giving "http=p1:80;https=p2:443" when both are usable.
    const struct {
        const char* scheme;
        std::initializer_list<const char*> names;
    } schemes[] = {{"http", {"http_proxy", "HTTP_PROXY"}}, {"https", {"https_proxy", "HTTPS_PROXY"}}};
    for (const auto& scheme : schemes) {
        const std::optional<std::string> value = first_set(lookup, scheme.names);
        if (!value) continue;
        // The log names the lower-case variable even when the upper-case one supplied the value.
        const std::optional<std::string> proxy =
            proxy_from_variable(std::string(scheme.scheme) + "_proxy", *value);
        if (!proxy) continue;
        if (!list.empty()) list += ';';
        list += std::string(scheme.scheme) + "=" + *proxy;
    }
    if (!list.empty()) log_line((format("proxy from the environment: [%1%]") % list).str());
    // Set variables that name nothing usable, such as a socks scheme or no host, leave the list
    // "", just as an exemption does.
    return list;
}

}  // namespace mirn
