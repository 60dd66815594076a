/*
 * Turns a web proxy setting into the HTTP and HTTPS proxy endpoints. When the option is empty, the
 * setting comes from the discoverer for the destination. split_proxy_setting then picks a text for
 * each scheme, resolve_proxy resolves each one through the caller's resolver, and
 * http_proxy_detect lends a resolved proxy to the scheme that has none. Each outcome goes to the
 * auto-transport log.
 */
#include "transports/proxy_settings.h"

#include <optional>
#include <vector>

#include "core/format.h"
#include "core/text.h"
#include "transports/auto_transport_log.h"
#include "transports/connect_target.h"
#include "transports/proxy_discovery.h"

namespace mirn {
namespace {

constexpr std::uint16_t default_proxy_port = 8080;

void log_line(const std::string& text) { log(auto_transport_log, text); }

// The pieces of `text` between the "=" signs, empty ones included.
std::vector<std::string> split_at_equals(const std::string& text) {
    // Starting with one empty piece makes text without "=" a single piece and keeps empty pieces:
    // "http=" gives {"http", ""} and "a==b" gives {"a", "", "b"}.
    std::vector<std::string> pieces{std::string()};
    for (const char c : text) {
        if (c == '=') {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    return pieces;
}

}  // namespace

proxy_texts split_proxy_setting(const std::string& setting) {
    proxy_texts texts;
    for (const std::string& item : xstd::split(";", setting)) {
        const std::vector<std::string> pieces = split_at_equals(item);
        // Later items overwrite earlier ones, and items with three or more pieces or another
        // scheme name are skipped. For example, "p:3128;https=s:443" gives http "p:3128" and https
        // "s:443".
        if (pieces.size() == 1) {
            texts.http = pieces[0];
        } else if (pieces.size() == 2 && pieces[0] == "http") {
            texts.http = pieces[1];
        } else if (pieces.size() == 2 && pieces[0] == "https") {
            texts.https = pieces[1];
        }
    }
    // When no item set the HTTP text, the whole setting is used, so "https=s:443" alone also gives
    // the http text "https=s:443".
    if (texts.http.empty()) texts.http = setting;
    return texts;
}

ip_endpoint resolve_proxy(const std::string& text, const host_resolver& resolver) {
    // An empty text returns a default endpoint without asking the resolver.
    if (text.empty()) return {};
    ip_endpoint endpoint;
    if (const std::optional<connect_target> target = parse_connect_target(text)) {
        endpoint = {resolver(target->host), target->ports.front()};
    } else {
        endpoint = {resolver(text), default_proxy_port};
    }
    if (!endpoint.known()) {
        log_line((format("cannot resolve proxy [%1%]") % text).str());
        return {};
    }
    return endpoint;
}

proxy_endpoints http_proxy_detect(const std::string& destination, const std::string& option,
                                  const host_resolver& resolver, const proxy_discoverer& discover) {
    const std::string setting = option.empty() ? discover(destination) : option;
    if (setting.empty()) {
        log_line((format("no proxy setting and none discovered: no web proxy for [%1%]") %
                  destination).str());
        return {};
    }
    log_line((format("Resolving HTTP proxy setting: [%1%]") % setting).str());
    const proxy_texts texts = split_proxy_setting(setting);
    proxy_endpoints proxies{resolve_proxy(texts.http, resolver),
                            resolve_proxy(texts.https, resolver)};
    // The order matters: if only the HTTPS proxy resolved, both schemes get it, and if neither
    // did, both stay unknown.
    if (!proxies.http.known()) proxies.http = proxies.https;
    if (!proxies.https.known()) proxies.https = proxies.http;
    if (proxies.http.known()) log_line((format("HTTP proxy: %1%") % proxies.http.text()).str());
    if (proxies.https.known()) log_line((format("HTTPS proxy: %1%") % proxies.https.text()).str());
    return proxies;
}

proxy_endpoints http_proxy_detect(const std::string& destination, const std::string& setting,
                                  const host_resolver& resolver) {
    return http_proxy_detect(destination, setting, resolver,
                             [](const std::string& name) { return discover_proxy_list(name); });
}

}  // namespace mirn
