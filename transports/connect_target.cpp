/*
 * Parses the connect option's host:ports text, splitting at the first colon. connect_target_of
 * turns a failure into get_procid_e for callers that cannot go on without a target.
 */
#include "transports/connect_target.h"

#include "core/text.h"
#include "rpt/http_text.h"

namespace mirn {
namespace {

// A whole piece of at most five decimal digits naming a port of 1 to 65535.
std::optional<std::uint16_t> parse_port(std::string_view piece) {
    int value = 0;
    // Pieces longer than five characters are refused before parsing. "443" gives 443, while
    // "65536" parses but is then rejected by the range check.
    if (piece.size() > 5 || !http_text::parse_decimal(piece, value)) return std::nullopt;
    if (value == 0 || value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<connect_target> parse_connect_target(std::string_view text) {
    const std::size_t colon = text.find(':');
    // Only the first colon splits, so in "host:80:81" the piece "80:81" fails as a port; a leading
    // colon means there is no host.
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    connect_target target;
    target.host = std::string(text.substr(0, colon));
    for (const std::string& piece : xstd::split(" \t,", text.substr(colon + 1))) {
        const std::optional<std::uint16_t> port = parse_port(piece);
        if (!port) return std::nullopt;
        target.ports.push_back(*port);
    }
    if (target.ports.empty()) return std::nullopt;
    return target;
}

connect_target connect_target_of(std::string_view text) {
    std::optional<connect_target> target = parse_connect_target(text);
    if (!target) MIRN_THROW_NAMED(get_procid_e, "AutoTransport::AutoTransport");
    return std::move(*target);
}

}  // namespace mirn
