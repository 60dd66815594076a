#pragma once
// What all connections of one relay share. Each member guards itself.

#include <cstdint>
#include <memory>
#include <string>

#include "relay/connection_quota.h"
#include "relay/link_opening_memory.h"
#include "relay/memory_directory.h"
#include "relay/plugin_catalog_cache.h"
#include "relay/relay_config.h"
#include "relay/relay_counters.h"
#include "relay/session_directory.h"

namespace relay {

struct relay_context {
    // `connection_limit`: open connections in all (the descriptor limit
    // may lower the configured one).
    relay_context(relay_config settings, std::size_t connection_limit)
        : config(std::move(settings)),
          sessions(session_quota{config.max_sessions_per_address, config.max_sessions_per_account}),
          directory(std::make_unique<memory_directory>(sessions, config)),
          connections(std::make_shared<connection_quota>(
              connection_limit, static_cast<std::size_t>(config.max_connections_per_address))) {}
    explicit relay_context(relay_config settings)
        : relay_context(settings, static_cast<std::size_t>(settings.max_connections)) {}

    const relay_config config;
    session_registry sessions;  // the sessions this relay works with
    // Set before the relay accepts connections; in memory unless a shared
    // store is configured.
    std::unique_ptr<session_directory> directory;
    const std::shared_ptr<connection_quota> connections;
    relay_counters counters;
    plugin_catalog_cache plugin_catalog{config.package_folder};
    // The links from other relays seen lately: a replayed opening is refused.
    link_opening_memory link_openings;
};

}  // namespace relay
