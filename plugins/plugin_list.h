#pragma once
// The plugins the server offers for a session (the answer of control call
// 29), filtered by this computer's flavour and ordered by their load order,
// with the plugins this side wants running. GUI thread only.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/packet.h"
#include "plugins/plugin_entry.h"

namespace qor {

// The flavour of this build, matched against a description's "flavor".
inline constexpr const char* local_flavor = "linux";

// Whether a plugin of `flavor` runs on `local`: when either is empty, or
// when `local` occurs in `flavor` and its first occurrence does not follow a
// "!" (which excludes it).
bool flavor_accepts(std::string_view flavor, std::string_view local);

// The descriptions in the results of call 29: a uint32_t count, then each
// description as a string map. Malformed results throw a packet error.
std::vector<mirn::string_map> read_server_plugins(mirn::packet results);

class plugin_list {
public:
    using package_path_lookup = std::function<std::string(const std::string& entry_key)>;
    using log_function = std::function<void(const std::string&)>;

    // Forgets every entry and every wish.
    void clear();
    // Adds the descriptions of this computer's flavour `local`, in the order
    // received: "auto_start" implies "auto_dl", "auto_dl" makes the entry
    // wanted (state 1), "auto_start" makes its plugin wanted; a "load_order"
    // inserts the entry at that index when the index lies inside the list.
    void add_server_plugins(const std::vector<mirn::string_map>& descriptions,
                            std::string_view local, const package_path_lookup& package_path,
                            const log_function& log);

    std::vector<plugin_entry>& entries() { return entries_; }
    const std::vector<plugin_entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    // The entry whose "signature" is `signature`, null when none is.
    plugin_entry* find_by_signature(const std::string& signature);

    // Plugin name -> whether this side wants it running.
    std::map<std::string, bool>& wanted() { return wanted_; }

private:
    std::vector<plugin_entry> entries_;
    std::map<std::string, bool> wanted_;
};

}  // namespace qor
