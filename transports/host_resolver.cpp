/*
 * Turns a host into an IPv4 address in host byte order. Dotted quads are parsed directly, other
 * names go to getaddrinfo limited to IPv4 stream results, and 0 stands for every failure.
 */
#include "transports/host_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>

#include "transports/ip_endpoint.h"

namespace mirn {

std::uint32_t resolve_host(const std::string& host) {
    if (const std::optional<std::uint32_t> quad = parse_dotted_quad(host)) return *quad;
    // An empty name is never passed to the resolver; it gives 0.
    if (host.empty()) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return 0;
    std::uint32_t address = 0;
    for (const addrinfo* entry = found; entry && address == 0; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr) {
            address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
        }
    }
    ::freeaddrinfo(found);
    return address;
}

}  // namespace mirn
