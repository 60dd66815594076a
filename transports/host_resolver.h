#pragma once
// Name resolution for transport selection: a host name or dotted quad to an
// IPv4 address in host byte order, 0 when it does not resolve. The method
// list takes the resolver as a function so that tests and fuzzing can supply
// their own.

#include <cstdint>
#include <functional>
#include <string>

namespace mirn {

using host_resolver = std::function<std::uint32_t(const std::string& host)>;

// A dotted quad as it is; otherwise the first IPv4 address the system's
// resolver gives for the name (getaddrinfo), or 0.
std::uint32_t resolve_host(const std::string& host);

}  // namespace mirn
