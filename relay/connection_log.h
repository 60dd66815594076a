#pragma once
// The relay's log lines caused by one connection (or by the listener),
// limited as mirn::limited_log says, under the category "relay".

#include <string>

#include "core/limited_log.h"

namespace relay {

class connection_log : public mirn::limited_log {
public:
    // A connection logs a handful of lines in its life; a flood is cut short.
    static constexpr double lines_per_second = 5;
    static constexpr double line_burst = 40;

    explicit connection_log(std::string peer);
    const std::string& peer() const { return source(); }
};

}  // namespace relay
