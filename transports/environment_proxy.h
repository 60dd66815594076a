#pragma once
// Proxy discovery from the environment: the web proxies that `http_proxy`
// and `https_proxy` name (lower-case names first, then upper-case) for a
// destination that `no_proxy` does not exempt, as a proxy list string
// ("http=host:port;https=host:port", either item missing; Part of transport
// selection reads it). Pure apart from the log: the variables come from a
// lookup function, so tests give their own tables.

#include <functional>
#include <optional>
#include <string>

namespace mirn {

// The value of an environment variable, or none when it is not set.
using environment_lookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process's own environment.
std::optional<std::string> process_environment(const std::string& name);

// The proxy a variable's value names, as "host[:port]": an "http://" or
// "https://" scheme, user information ("user:password@") and anything from
// the first "/" after the host on are stripped. A value with any other
// scheme (socks and the rest, which the tunnel cannot use) or without a host
// gives none, and the log says why, naming `variable`.
std::optional<std::string> proxy_from_variable(const std::string& variable, const std::string& value);

// Whether the `no_proxy` value (names and addresses separated by "," or
// blanks) exempts `destination`: "*" exempts every host; a name exempts
// itself and its subdomains (a leading "." or "*." is ignored); a dotted quad
// with "/bits" exempts that network; a ":port" after an entry is ignored.
bool no_proxy_exempts(const std::string& no_proxy, const std::string& destination);

// The proxy list string of the environment for `destination`: none when no
// proxy variable is set; "" when `no_proxy` exempts the destination or the
// variables name no usable proxy.
std::optional<std::string> environment_proxy_list(const std::string& destination,
                                                  const environment_lookup& lookup);

// The value of the first of `names` that is set and not empty.
std::optional<std::string> first_set(const environment_lookup& lookup,
                                     std::initializer_list<const char*> names);

}  // namespace mirn
