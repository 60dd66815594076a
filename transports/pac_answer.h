#pragma once
// Reads what FindProxyForURL returned: items separated by ";", each
// "DIRECT" or a kind and a proxy ("PROXY host:port", also "HTTP"; "HTTPS"
// and "SOCKS..." proxies are skipped, the tunnel cannot use them). The
// first usable item decides. Pure.

#include <optional>
#include <string>

namespace mirn {

// "" for DIRECT, "host:port" for a proxy; none when the answer is garbage
// (an item of no known form, or no usable item at all).
std::optional<std::string> pac_answer_proxy(const std::string& answer);

}  // namespace mirn
