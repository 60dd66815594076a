/*
 * Renders the relay's counters as one line of text for the log. Each counter is read by its own
 * load(), so the line is not one snapshot: a counter may move while the others are being read.
 */
#include "relay/relay_counters.h"

#include "core/format.h"

namespace relay {

std::string relay_counters::text(std::size_t live_sessions) const {
    return (mirn::format("connections %1% (open %2%), sessions created %3% (live %4%), "
                         "pipes joined %5%, bytes relayed %6%, failed joins %7%, "
                         "connections closed for bad input %8%, packages sent %9%, "
                         "malformed datagrams %10%") %
            connections.load() % open_connections.load() % sessions_created.load() %
            live_sessions % sessions_joined.load() % bytes_relayed.load() % failed_joins.load() %
            rejected_connections.load() % packages_sent.load() %
            malformed_datagrams.load())
        .str();
}

}  // namespace relay
