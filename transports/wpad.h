#pragma once
// Web proxy auto-discovery by name: the PAC script at "http://wpad.DOMAIN/
// wpad.dat" for the machine's DNS domain and its parents. Off unless the
// configuration asks for it (`TransportProxyAutoDetect`), since it fetches
// a script from whatever host answers to that name on the local network.
// Discovery asks it after the environment and before libproxy; it never
// fails: it gives a list string or "".

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "transports/environment_proxy.h"
#include "transports/pac_engine.h"
#include "transports/pac_proxy.h"

namespace mirn {

// Whether discovery looks for a WPAD script; set once from the
// configuration at start-up, read by every discovery (any thread).
void set_wpad_wanted(bool wanted);
bool wpad_wanted();

// The DNS domain of this machine, lower case without a trailing dot: the
// first name of `LOCALDOMAIN` (as the resolver reads it), else of the last
// "search" or "domain" line of `resolv_conf`, else what follows the first
// dot of `host_name`; "" when none names one.
std::string wpad_domain(const environment_lookup& lookup, const std::string& resolv_conf,
                        const std::string& host_name);
// The same from this process's resolver file and host name.
std::string machine_wpad_domain(const environment_lookup& lookup);

// The script addresses for `domain`, most specific first: "wpad." before
// the domain and each parent that still has two labels (never "wpad." before
// a top-level domain alone); a one-label domain gives its own address. At
// most `wpad_most_candidates`.
inline constexpr std::size_t wpad_most_candidates = 8;
std::vector<std::string> wpad_candidate_urls(const std::string& domain);

// How long one discovery waits for WPAD (the fetches of every candidate and
// the evaluation) before it goes on without.
inline constexpr std::chrono::milliseconds wpad_wait{5000};

// The list string of the first candidate for `domain` that serves a
// script, for `destination`. Which candidate served (or that none did) is kept for
// `settings.cache_time`, so the attempts of one connection cycle look once.
std::string wpad_proxy_list(const std::string& destination, const std::string& domain,
                            const pac_system& system, const pac_settings& settings = {});

}  // namespace mirn
