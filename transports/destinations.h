#pragma once
// The servers transport selection tries: the host of the `connect` option,
// then up to two of the `additional` names picked at random, each named by
// the destination naming rule with the `original` option as name. The ports
// of `connect` serve every destination.

#include <cstdint>
#include <string>
#include <vector>

#include "transports/transport_options.h"

namespace mirn {

inline constexpr std::size_t max_destinations = 3;

struct destination_list {
    std::vector<std::string> hosts;  // the `connect` host first; at most three
    std::vector<std::uint16_t> ports;
};

// Logs the options it reads ("destination: [...]", ...) and the resulting
// "connection list: [...]". Throws get_procid_e for a malformed `connect`.
destination_list destinations_of(const transport_options& options);

}  // namespace mirn
