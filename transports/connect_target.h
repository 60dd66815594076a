#pragma once
// The `connect` option: a host name or dotted quad, ":", then one or more
// ports separated by blanks or commas ("server:7615,443").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/exception.h"

MIRN_DECLARE_EXCEPTION(get_procid_e, "Error parsing <address:ports...> parameter");

namespace mirn {

struct connect_target {
    std::string host;
    std::vector<std::uint16_t> ports;  // in the order given, at least one
};

// The host and ports of `text`, or nothing when there is no host before the
// first ":", no port after it, or a piece after it (split at blanks and
// commas) that is not a port number of 1 to 65535.
std::optional<connect_target> parse_connect_target(std::string_view text);

// As parse_connect_target; a malformed text throws get_procid_e.
connect_target connect_target_of(std::string_view text);

}  // namespace mirn
