#pragma once
// Helpers of the transport-selection tests: a resolver that answers from a
// fixed table (dotted quads as they are), and a one-line summary of a method
// to compare lists with.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "transports/connect_method.h"
#include "transports/host_resolver.h"
#include "transports/ip_endpoint.h"

namespace auto_transport_test {

// 10.0.0.1 "server", 10.0.0.2 "alt", 10.9.9.9 "proxy", 10.9.9.8 "sslproxy";
// other names do not resolve.
inline std::uint32_t table_resolver(const std::string& host) {
    static const std::map<std::string, std::uint32_t> names{{"server", 0x0A000001},
                                                            {"alt", 0x0A000002},
                                                            {"proxy", 0x0A090909},
                                                            {"sslproxy", 0x0A090908}};
    if (const std::optional<std::uint32_t> quad = mirn::parse_dotted_quad(host)) return *quad;
    const auto found = names.find(host);
    return found == names.end() ? 0 : found->second;
}

// "name h=a|b a=10.0.0.1:7615 p=443|7615 @1000": the fields a method has.
inline std::string summary(const connect_method& m) {
    std::string text = m.name;
    if (!m.hosts.empty()) text += " h=" + xstd::join(m.hosts, "|");
    std::vector<std::string> parts;
    for (const ip_endpoint& a : m.addresses) parts.push_back(a.text());
    if (!parts.empty()) text += " a=" + xstd::join(parts, "|");
    parts.clear();
    for (const std::uint16_t p : m.ports) parts.push_back(std::to_string(p));
    if (!parts.empty()) text += " p=" + xstd::join(parts, "|");
    return text + " @" + std::to_string(m.priority);
}

inline std::vector<std::string> summaries(const std::vector<connect_method>& methods) {
    std::vector<std::string> result;
    for (const connect_method& m : methods) result.push_back(summary(m));
    return result;
}

}  // namespace auto_transport_test
