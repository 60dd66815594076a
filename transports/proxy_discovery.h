#pragma once
// Proxy discovery: which web proxies the user's settings name for a
// destination, as a proxy list string ("http=host:port;https=host:port").
// Asked when the `http_proxy` option is empty. Sources, in order: a PAC
// script that a proxy variable names as "pac+URL" (transports/pac_proxy.h);
// the environment (transports/environment_proxy.h); a WPAD script when the
// configuration asks for one (transports/wpad.h); libproxy (the desktop's
// settings; a PAC address it gives is evaluated by our PAC engine).
// Discovery never fails: it gives a list or "".

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "transports/environment_proxy.h"

namespace mirn {

// How long discovery waits for libproxy, which may read desktop settings or
// the network: beyond this the attempt goes on without its answer.
inline constexpr std::chrono::milliseconds libproxy_wait{3000};

// The answer of `ask`, run on a thread of its own, or none when it has not
// answered within `wait` (it then finishes on its own and its answer is
// dropped).
std::optional<std::string> answer_within(std::function<std::string()> ask,
                                         std::chrono::milliseconds wait);

// The list string that libproxy gives for "http://destination/" and
// "https://destination/", asked on a thread of its own; "" when it names
// none, fails, or has not answered within `wait` (it then finishes on its
// own and its answer is dropped).
std::string libproxy_proxy_list(const std::string& destination, std::chrono::milliseconds wait);

// The list of the machine's WPAD script (transports/wpad.h), found and run
// on a thread of its own; "" when there is none or it takes longer than
// `wait`.
std::string wpad_list_within(const std::string& destination, const environment_lookup& lookup,
                             std::chrono::milliseconds wait);

// The environment's list when a proxy variable is set, else (when the
// configuration asks for it) the WPAD script's, else libproxy's.
std::string discover_proxy_list(const std::string& destination, const environment_lookup& lookup);
std::string discover_proxy_list(const std::string& destination);

// The proxy of a list string for plain HTTP or (`secure`) HTTPS: the item
// for that scheme, else the other one's; "" for none.
std::string proxy_for_scheme(const std::string& list, bool secure);

}  // namespace mirn
