/*
 * Builds a relay_config from the [relay] section of an ini file, starting from the struct's
 * defaults and overwriting each value the file gives. Each reader checks its value and throws
 * through bad_value, so the first bad key stops the whole read with a message naming the key and
 * its text. The Redis and cross-relay keys are read last because read_cross_relay tests the
 * redis_host that read_shared_directory sets.
 */
#include "relay/relay_config.h"

#include <algorithm>

#include <stdexcept>
#include <tuple>
#include <utility>

#include "core/text.h"
#include "platform/sys/ini_file.h"

namespace relay {
namespace {

constexpr const char* section = "relay";

// The comma-separated items of `text`, trimmed of blanks; empty ones are skipped.
std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> items;
    for (const std::string& item : xstd::split(",", text)) {
        std::string trimmed = xstd::trim(" \t", item);
        if (!trimmed.empty()) items.push_back(std::move(trimmed));
    }
    return items;
}

// For example: relay.ini: [relay] ports = "70000": port number above 65535.
[[noreturn]] void bad_value(const char* key, const std::string& value, const char* why) {
    throw std::invalid_argument(std::string("relay.ini: [relay] ") + key + " = \"" + value +
                                "\": " + why);
}

// An absent key yields default_value. A value below minimum is reported with the key's raw text as
// written in the file.
int read_at_least(const sys::ini_file& file, const char* key, int default_value, int minimum) {
    const int value = file.read_int(section, key, default_value);
    if (value < minimum) {
        bad_value(key, file.read_string(section, key, ""), "below the allowed minimum");
    }
    return value;
}

// Allowing only digits, at most five of them, means stoul cannot throw here. "99999" passes the
// digit test and is caught by the 65535 check. Port 0 passes, meaning a free port, and `text` is
// the whole setting shown in the error.
std::uint16_t parse_port(const char* key, const std::string& item, const std::string& text) {
    if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos ||
        item.size() > 5) {
        bad_value(key, text, "not a port number");
    }
    const unsigned long port = std::stoul(item);
    if (port > 65535) bad_value(key, text, "port number above 65535");
    return static_cast<std::uint16_t>(port);
}

// A blank value or one made only of commas throws "no port given" instead of leaving the relay
// with no listener.
std::vector<std::uint16_t> read_ports(const sys::ini_file& file) {
    const std::string text = file.read_string(section, "ports", "7615");
    std::vector<std::uint16_t> ports;
    for (const std::string& item : split_list(text)) ports.push_back(parse_port("ports", item, text));
    if (ports.empty()) bad_value("ports", text, "no port given");
    return ports;
}

// An absent key turns the feature off. A present key must hold one port, and an empty value fails
// as "not a port number".
std::optional<std::uint16_t> read_optional_port(const sys::ini_file& file, const char* key) {
    if (!file.has_key(section, key)) return std::nullopt;
    const std::string text = file.read_string(section, key, "");
    return parse_port(key, text, text);
}

// Splitting at the first colon lets a password contain colons: "ann:a:b" gives user "ann" with
// password "a:b". A later entry for the same user replaces the earlier one, and an empty password
// is accepted.
std::map<std::string, std::string> read_accounts(const sys::ini_file& file) {
    const std::string text = file.read_string(section, "accounts", "");
    std::map<std::string, std::string> accounts;
    for (const std::string& item : split_list(text)) {
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos || colon == 0) {
            bad_value("accounts", item, "an account is written user:password");
        }
        accounts[item.substr(0, colon)] = item.substr(colon + 1);
    }
    return accounts;
}

// "host:port" with a host and a port number.
std::pair<std::string, std::uint16_t> read_host_port(const char* key, const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) bad_value(key, text, "not host:port");
    const std::uint16_t port = parse_port(key, text.substr(colon + 1), text);
    if (port == 0) bad_value(key, text, "port 0 cannot be reached");
    return {text.substr(0, colon), port};
}

// public_address and redis_password are read even without redis. With redis, public_address must
// be set and must parse as host:port; that parse result is discarded, because only the check
// matters.
void read_shared_directory(const sys::ini_file& file, relay_config& config) {
    config.public_address = xstd::trim(" \t", file.read_string(section, "public_address", ""));
    config.redis_password = file.read_string(section, "redis_password", "");
    const std::string redis = xstd::trim(" \t", file.read_string(section, "redis", ""));
    if (redis.empty()) return;
    std::tie(config.redis_host, config.redis_port) = read_host_port("redis", redis);
    if (config.public_address.empty()) {
        bad_value("redis", redis,
                  "relays that share a Redis need public_address = host:port, the address "
                  "programs reach this relay at");
    }
    read_host_port("public_address", config.public_address);
}

// link_secret falls back to redis_password, so either key satisfies the check. Without redis,
// forward mode needs no secret.
void read_cross_relay(const sys::ini_file& file, relay_config& config) {
    config.relay_secret = file.read_string(section, "relay_secret", "");
    const std::string mode = xstd::trim(" \t", file.read_string(section, "cross_relay", "forward"));
    if (mode == "redirect") {
        config.cross_relay = cross_relay_mode::redirect;
        return;
    }
    if (mode != "forward") bad_value("cross_relay", mode, "it is redirect or forward");
    config.cross_relay = cross_relay_mode::forward;
    // Only relays that share a Redis forward to each other.
    if (!config.redis_host.empty() && config.link_secret().empty()) {
        bad_value("cross_relay", mode,
                  "relays on a Redis that forward streams to each other need relay_secret (or "
                  "redis_password), the same on every relay; or set cross_relay = redirect");
    }
}

}  // namespace

// The order of reads matters: ports comes before udp_port, which is checked against it, and
// read_shared_directory comes before read_cross_relay.
relay_config read_relay_config(const sys::ini_file& file) {
    relay_config config;
    config.ports = read_ports(file);
    config.address = file.read_string(section, "address", config.address);
    config.accounts = read_accounts(file);
    config.session_lifetime_s = read_at_least(file, "session_lifetime", config.session_lifetime_s, 0);
    config.grace_period_s = read_at_least(file, "grace_period", config.grace_period_s, 0);
    config.package_folder = file.read_string(section, "package_folder", config.package_folder);
    config.servers = split_list(file.read_string(section, "servers", ""));
    config.idle_timeout_s = read_at_least(file, "idle_timeout", config.idle_timeout_s, 1);
    config.opening_timeout_s = read_at_least(file, "opening_timeout", config.opening_timeout_s, 1);
    config.max_failed_joins = read_at_least(file, "max_failed_joins", config.max_failed_joins, 1);
    config.max_failed_joins_total =
        read_at_least(file, "max_failed_joins_total", config.max_failed_joins_total, 1);
    config.max_sessions_per_connection =
        read_at_least(file, "max_sessions_per_connection", config.max_sessions_per_connection, 1);
    config.max_sessions_per_address =
        read_at_least(file, "max_sessions_per_address", config.max_sessions_per_address, 1);
    config.max_sessions_per_account =
        read_at_least(file, "max_sessions_per_account", config.max_sessions_per_account, 1);
    config.unjoined_session_lifetime_s = read_at_least(file, "unjoined_session_lifetime",
                                                      config.unjoined_session_lifetime_s, 1);
    config.max_calls_per_second =
        read_at_least(file, "max_calls_per_second", config.max_calls_per_second, 1);
    config.max_connections = read_at_least(file, "max_connections", config.max_connections, 1);
    config.max_connections_per_address =
        read_at_least(file, "max_connections_per_address", config.max_connections_per_address, 1);
    config.threads = read_at_least(file, "threads", config.threads, 0);
    config.tls_port = read_optional_port(file, "tls_port");
    config.tls_cert = file.read_string(section, "tls_cert", "");
    config.tls_key = file.read_string(section, "tls_key", "");
    // tls_cert and tls_key are required only together with tls_port; their files are not opened
    // here.
    if (config.tls_port && (config.tls_cert.empty() || config.tls_key.empty())) {
        bad_value("tls_port", std::to_string(*config.tls_port),
                  "a TLS port needs both tls_cert and tls_key");
    }
    config.admin_port = read_optional_port(file, "admin_port");
    config.udp_port = read_optional_port(file, "udp_port");
    // The comparison is against the configured numbers, so udp_port = 0 matches a ports entry of
    // 0.
    if (config.udp_port && std::find(config.ports.begin(), config.ports.end(), *config.udp_port) ==
                               config.ports.end()) {
        bad_value("udp_port", std::to_string(*config.udp_port), "it must be one of the TCP ports");
    }
    config.udp_max_peers = read_at_least(file, "udp_max_peers", config.udp_max_peers, 1);
    read_shared_directory(file, config);
    read_cross_relay(file, config);
    return config;
}

}  // namespace relay
