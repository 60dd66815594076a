#pragma once
// Runs a proxy auto-configuration (PAC) script: its FindProxyForURL(url,
// host) in duktape, with the standard PAC helper functions (written from
// their public definitions; dnsResolve, isResolvable, myIpAddress and
// isInNet are native). Each evaluation has a heap of its own, capped in
// memory, and a time limit that stops a script which loops; nothing of one
// evaluation survives into the next.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "transports/host_resolver.h"

namespace mirn {

struct pac_limits {
    // Long enough for any real script, short enough that a loop does not
    // hold up the connection attempt.
    std::chrono::milliseconds time{2000};
    // A real PAC script needs well under a megabyte of heap.
    std::size_t memory = 16u << 20;
};

// What the native helpers ask of the system.
struct pac_system {
    host_resolver resolve;             // a name to an IPv4 address, 0 for none
    std::function<std::uint32_t()> local_address;  // this host's address, 0 for none
};

// The system's resolver and the address of this host's name.
pac_system system_pac_helpers();

struct pac_result {
    bool ok = false;
    std::string answer;  // FindProxyForURL's string when ok
    std::string error;   // why not otherwise
};

// Compiles `script` and calls FindProxyForURL(url, host). A syntax error, a
// thrown error, a result that is not a string, a script over the time or
// memory limit: not ok, with the reason.
pac_result evaluate_pac(const std::string& script, const std::string& url, const std::string& host,
                        const pac_system& system, const pac_limits& limits = {});

}  // namespace mirn
