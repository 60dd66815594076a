/*
 * Scans the items of a PAC answer in order and returns at the first item it can decide. "SOCKS
 * s:1080; PROXY p:8080" yields "p:8080". "DIRECT now" yields nothing, because a two-word item of
 * unknown kind ends the scan.
 */
#include "transports/pac_answer.h"

#include <vector>

#include "core/text.h"

namespace mirn {

std::optional<std::string> pac_answer_proxy(const std::string& answer) {
    for (const std::string& item : xstd::split(";", answer)) {
        const std::vector<std::string> words = xstd::split(" \t\r\n", item);
        if (words.empty()) continue;
        const std::string kind = xstd::to_upper(words[0]);
        if (words.size() == 1 && kind == "DIRECT") return std::string();
        if (words.size() != 2) return std::nullopt;
        if (kind == "PROXY" || kind == "HTTP") return words[1];
        // Proxies spoken to in SSL or SOCKS: not for the tunnel.
        if (kind == "HTTPS" || kind == "SOCKS" || kind == "SOCKS4" || kind == "SOCKS5") continue;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace mirn
