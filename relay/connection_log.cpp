/*
 * Sends each of one connection's log lines to the relay log, rate-limited per connection by the
 * header's limits.
 */
#include "relay/connection_log.h"

#include "core/log.h"

namespace relay {

connection_log::connection_log(std::string peer)
    : mirn::limited_log(std::move(peer),
                        [](const std::string& line) { mirn::log({"relay"}, line); },
                        lines_per_second, line_burst) {}

}  // namespace relay
