/*
 * Reads the plugin descriptions out of the server's answer and builds the session's list from
 * them. Entries of other flavours are dropped, and a load order may place an entry at a given
 * index. Alongside the entries, the list keeps a per-name flag of the plugins wanted running.
 * Entries are found again by their "signature" value.
 */
#include "plugins/plugin_list.h"

#include <algorithm>
#include <cstdlib>

#include "core/string_map_packet.h"

namespace qor {

bool flavor_accepts(std::string_view flavor, std::string_view local) {
    // Examples with local "linux": "linux,mac" is found at 0 and accepted; "!linux" is found at 1
    // after '!' and refused; "win" is not found and refused.
    if (flavor.empty() || local.empty()) return true;
    const auto at = flavor.find(local);
    return at != std::string_view::npos && (at == 0 || flavor[at - 1] != '!');
}

std::vector<mirn::string_map> read_server_plugins(mirn::packet results) {
    const auto count = mirn::pop<std::uint32_t>(results);
    std::vector<mirn::string_map> descriptions;
    // Each map takes at least its own count's four bytes: a count larger than
    // that cannot be honest and reserves nothing.
    descriptions.reserve(std::min<std::size_t>(count, results.size() / 4));
    for (std::uint32_t i = 0; i < count; ++i) {
        descriptions.push_back(mirn::pop<mirn::string_map>(results));
    }
    return descriptions;
}

void plugin_list::clear() {
    entries_.clear();
    wanted_.clear();
}

void plugin_list::add_server_plugins(const std::vector<mirn::string_map>& descriptions,
                                     std::string_view local,
                                     const package_path_lookup& package_path,
                                     const log_function& log) {
    for (const mirn::string_map& description : descriptions) {
        plugin_entry entry;
        entry.description = description;
        if (!flavor_accepts(entry.value("flavor"), local)) continue;
        log("got plugin " + entry.key());
        const bool auto_start = entry.value("auto_start") == "true";
        // Set before the auto_dl test below, so an auto_start entry also becomes wanted.
        if (auto_start) entry.description["auto_dl"] = "true";
        entry.package_path = package_path(entry.key());
        if (entry.value("auto_dl") == "true") entry.state = plugin_state::wanted;
        // Keyed by name and inserted as false. Once any entry of that name is auto_start, the flag
        // stays true for the later entries.
        bool& wanted = wanted_[entry.name()];
        wanted = wanted || auto_start;

        const std::string order = entry.value("load_order");
        // "" gives -1 and appends. "-5" clamps to 0, and so does non-numeric text through strtol,
        // so both insert at the front. "2" in a one-entry list lies outside the list and appends.
        const long index = order.empty() ? -1 : std::max(std::strtol(order.c_str(), nullptr, 10), 0L);
        if (index >= 0 && static_cast<std::size_t>(index) < entries_.size()) {
            entries_.insert(entries_.begin() + index, std::move(entry));
        } else {
            entries_.push_back(std::move(entry));
        }
    }
}

plugin_entry* plugin_list::find_by_signature(const std::string& signature) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const plugin_entry& e) {
        return e.value("signature") == signature;
    });
    // The first entry in list order wins when several share a signature.
    return found == entries_.end() ? nullptr : &*found;
}

}  // namespace qor
