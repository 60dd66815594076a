#pragma once
// What all connections of one relay share. Each member guards itself.

#include <cstdint>
#include <memory>
#include <string>

#include "relay/connection_quota.h"
#include "relay/join_limiter.h"
#include "relay/plugin_catalog_cache.h"
#include "relay/relay_config.h"
#include "relay/relay_counters.h"
#include "relay/session_registry.h"

namespace relay {

// The key under which all_joins counts the failed joins of every address.
inline const std::string all_addresses = "all addresses";

struct relay_context {
    // `connection_limit`: open connections in all (the descriptor limit
    // may lower the configured one).
    relay_context(relay_config settings, std::size_t connection_limit)
        : config(std::move(settings)),
          sessions(session_quota{config.max_sessions_per_address, config.max_sessions_per_account}),
          joins(config.max_failed_joins, failed_join_window_ms),
          all_joins(config.max_failed_joins_total, failed_join_window_ms),
          connections(std::make_shared<connection_quota>(
              connection_limit, static_cast<std::size_t>(config.max_connections_per_address))) {}
    explicit relay_context(relay_config settings)
        : relay_context(settings, static_cast<std::size_t>(settings.max_connections)) {}

    static constexpr std::int64_t failed_join_window_ms = 60'000;

    enum class join_block { none, address, all_addresses };
    // Whether a join from `address` is refused now; joins by session number
    // also while all addresses together failed too often.
    join_block join_blocked(const std::string& address, bool by_number, std::int64_t now_ms) {
        if (!joins.allowed(address, now_ms)) return join_block::address;
        if (by_number && !all_joins.allowed(all_addresses, now_ms)) return join_block::all_addresses;
        return join_block::none;
    }
    // Counts a failed join from `address`; the text says which refusals
    // begin with it (empty when none does).
    std::string failed_join(const std::string& address, std::int64_t now_ms) {
        ++counters.failed_joins;
        std::string begun;
        if (joins.failed(address, now_ms)) {
            begun += "; further joins from this address are refused for a minute";
        }
        if (all_joins.failed(all_addresses, now_ms)) {
            begun += "; too many failed joins from all addresses: joins by session code are "
                     "refused for a minute";
        }
        return begun;
    }

    const relay_config config;
    session_registry sessions;
    join_limiter joins;      // failed joins per address
    join_limiter all_joins;  // failed joins of all addresses together
    const std::shared_ptr<connection_quota> connections;
    relay_counters counters;
    plugin_catalog_cache plugin_catalog{config.package_folder};
};

}  // namespace relay
