/*
 * Builds the destination list from the transport options: the host and ports of the connect
 * option, then a random pick from the additional names. Each host then passes through the
 * destination naming rule with the original option as the name. The options as read and the final
 * list go to the transport log.
 */
#include "transports/destinations.h"

#include <utility>

#include "core/format.h"
#include "core/random.h"
#include "core/text.h"
#include "transports/auto_transport_log.h"
#include "transports/connect_target.h"
#include "transports/destination_naming.h"

namespace mirn {
namespace {

constexpr const char* additional_separators = "\n\r;, ";

// A uniformly drawn number below `bound` (> 0), from 30 random bits.
std::size_t random_below(std::size_t bound) {
    // Two 15-bit draws make a 30-bit value, and limit is the largest multiple of bound within
    // 2^30. Draws at or above limit are rejected so that each remainder is equally likely. For
    // bound 3, 2^30 % 3 is 1, so limit is 1073741823.
    constexpr std::size_t range = std::size_t{1} << 30;
    const std::size_t limit = range - range % bound;
    std::size_t value;
    do {
        value = (static_cast<std::size_t>(random15()) << 15) | static_cast<std::size_t>(random15());
    } while (value >= limit);
    return value % bound;
}

// The first `count` elements of a uniform shuffle of `pieces` (partial
// Fisher-Yates: the rest would not be used).
std::vector<std::string> random_pick(std::vector<std::string> pieces, std::size_t count) {
    // Asking for more pieces than there are returns all of them shuffled; an empty list returns
    // empty.
    count = std::min(count, pieces.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Position i swaps with a random one from i to the end, so each kept slot is drawn from
        // the pieces not yet chosen.
        std::swap(pieces[i], pieces[i + random_below(pieces.size() - i)]);
    }
    pieces.resize(count);
    return pieces;
}

void log_options(const std::string& connect, const std::string& original,
                 const std::string& additional) {
    log(auto_transport_log, (format("destination: [%1%]") % connect).str());
    // The original destination is logged only when it differs from connect.
    if (original != connect) {
        log(auto_transport_log, (format("original destination: [%1%]") % original).str());
    }
    if (!additional.empty()) {
        log(auto_transport_log, (format("additional: [%1%]") % additional).str());
    }
}

}  // namespace

destination_list destinations_of(const transport_options& options) {
    const std::string connect = option_text(options, "connect");
    const std::string original = option_text(options, "original");
    const std::string additional = option_text(options, "additional");
    log_options(connect, original, additional);

    connect_target target = connect_target_of(connect);
    // The connect host goes first and never takes part in the random pick; its ports serve every
    // host in the list.
    destination_list list{{std::move(target.host)}, std::move(target.ports)};
    // max_destinations - 1 leaves room for the connect host, so at most two additional names are
    // kept.
    for (std::string& host :
         random_pick(xstd::split(additional_separators, additional), max_destinations - 1)) {
        list.hosts.push_back(std::move(host));
    }
    for (std::string& host : list.hosts) {
        // name_destination writes its first argument while reading current, so current needs its
        // own copy. The result is not checked: an unchanged host simply stays in the list.
        const std::string current = host;
        name_destination(host, original, current);
    }
    log(auto_transport_log, (format("connection list: [%1%]") % xstd::join(list.hosts, ",")).str());
    return list;
}

}  // namespace mirn
