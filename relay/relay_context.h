#pragma once
// What all connections of one relay share. Each member guards itself.

#include "relay/join_limiter.h"
#include "relay/relay_config.h"
#include "relay/relay_counters.h"
#include "relay/session_registry.h"

namespace relay {

struct relay_context {
    explicit relay_context(relay_config settings)
        : config(std::move(settings)), joins(config.max_failed_joins, 60'000) {}

    const relay_config config;
    session_registry sessions;
    join_limiter joins;
    relay_counters counters;
};

}  // namespace relay
