#pragma once
// One plugin the server offers for the session: its description as the
// server sent it, how far this side has got with it, and its package.

#include <memory>
#include <string>

#include "core/string_map_packet.h"

namespace qor {

class plugin_extracted;

namespace plugin_state {
inline constexpr int listed = 0;       // nothing requested
inline constexpr int wanted = 1;       // to be prepared from a local package or a download
inline constexpr int checking = 2;     // a local package is being checked
inline constexpr int downloading = 3;  // requested from the server with the entry's ticket
inline constexpr int downloaded = 4;   // the received package is being checked and unpacked
inline constexpr int unpacked = 7;     // unpacked, library not loaded
inline constexpr int loaded = 8;       // this entry's library is the loaded one of its name
inline constexpr int unusable = 9;     // failed, or another version is loaded
}  // namespace plugin_state

struct plugin_entry {
    mirn::string_map description;
    int state = plugin_state::listed;
    // The package file recorded for this entry on this computer; "" when none.
    std::string package_path;
    // The unpacked package, once the entry reached state 7.
    std::shared_ptr<const plugin_extracted> extracted;

    // The description's value of `key`, "" when it has none.
    std::string value(const std::string& key) const {
        const auto found = description.find(key);
        return found == description.end() ? std::string() : found->second;
    }
    std::string name() const { return value("name"); }
    // The entry's identity: name + "_" + version.
    std::string key() const { return name() + "_" + value("version"); }
};

}  // namespace qor
