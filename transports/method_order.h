#pragma once
// The order in which methods are tried: the last successful method first
// (as it was remembered, even where the options would no longer build it),
// then the built methods by priority, highest first; methods of equal
// priority keep their building order. A built method that is the same as the
// remembered one is left out, so nothing is tried twice.

#include <string>
#include <vector>

#include "transports/connect_method.h"

namespace mirn {

// The priority of the remembered method.
inline constexpr std::int32_t last_success_priority = 9999;

// `last_success`: a packed method or "". A packed form that does not unpack
// is logged and ignored.
std::vector<connect_method> order_methods(std::vector<connect_method> built,
                                          const std::string& last_success);

}  // namespace mirn
