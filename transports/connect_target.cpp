#include "transports/connect_target.h"

#include <algorithm>
#include <cctype>

#include "core/text.h"

namespace mirn {
namespace {

// A whole piece of decimal digits naming a port of 1 to 65535.
std::optional<std::uint16_t> parse_port(std::string_view piece) {
    if (piece.empty() || piece.size() > 5) return std::nullopt;
    const bool digits_only = std::all_of(piece.begin(), piece.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!digits_only) return std::nullopt;
    const unsigned long value = std::stoul(std::string(piece));
    if (value == 0 || value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<connect_target> parse_connect_target(std::string_view text) {
    const std::size_t colon = text.find(':');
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
