#pragma once
// The log category of transport selection.

#include "core/log.h"

namespace mirn {
inline constexpr log_category auto_transport_log{"AutoTransport"};
}  // namespace mirn
