/*
 * Turns a connect_method into one line of text chosen by its name: each known name has its own
 * phrase filled from the method's hosts, first address and ports, and any other name is returned
 * unchanged. The helpers above supply "(none)" in place of an entry the method lacks, so no known
 * name reads past the end of its lists.
 */
#include "transports/method_description.h"

#include <vector>

namespace mirn {
namespace {

constexpr const char* missing = "(none)";

std::string host(const connect_method& m, std::size_t i) {
    return i < m.hosts.size() ? m.hosts[i] : missing;
}
std::string address(const connect_method& m) {
    return m.addresses.empty() ? missing : m.addresses.front().text();
}
std::string port(const connect_method& m, std::size_t i) {
    return i < m.ports.size() ? std::to_string(m.ports[i]) : missing;
}

}  // namespace

std::string describe_method(const connect_method& m) {
    const std::string& name = m.name;
    if (name == "direct") return "TCP connection to " + address(m);
    if (name == "https-direct") return "HTTPS connection to " + address(m);
    if (name == "rudp") return "RUDP connection to " + address(m);
    if (name == "httpt-direct") return "HTTP tunnel to " + address(m) + "->" + port(m, 0);
    if (name == "httpt-proxy") {
        return "HTTP tunnel to " + host(m, 0) + "->" + port(m, 0) + " through web proxy " +
               address(m);
    }
    if (name == "https") {
        return "HTTPS connection to " + host(m, 0) + " through web proxy " + address(m);
    }
    if (name == "httpt-https") {
        return "HTTP tunnel to " + host(m, 0) + "->" + port(m, 0) +
               " through HTTPS connection on web proxy " + address(m);
    }
    // Both WinINet names share one phrase, and the "S" is added only for "wininet-https". A method
    // with host "srv" and ports 443 and 7615 reads "WININET HTTPS tunnel to srv:443->7615".
    if (name == "wininet-http" || name == "wininet-https") {
        return std::string("WININET HTTP") + (name == "wininet-https" ? "S" : "") + " tunnel to " +
               host(m, 0) + ":" + port(m, 0) + "->" + port(m, 1);
    }
    return name;
}

}  // namespace mirn
