#pragma once
// The log categories of the safe channel and how it shows packet bytes and
// transports in its lines.

#include <string>
#include <string_view>

#include "core/log.h"

namespace rpt {

inline const mirn::log_category send_thread_log{"rptSafeChannel thread"};
inline const mirn::log_category receive_log{"reliable channel"};
inline const mirn::log_category safe_channel_log{"rptSafeChannel"};

// At most the first 64 bytes of `bytes`, printable ASCII as it is and other
// bytes as \xNN, followed by "..." when cut: packets may be large and binary.
std::string bytes_excerpt(std::string_view bytes);

// An identifier of a transport object for log lines.
std::string object_id(const void* address);

}  // namespace rpt
