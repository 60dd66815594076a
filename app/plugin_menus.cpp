/*
 * Keeps the plugins' menus as a map from path to entries, plus the top-level paths in the order
 * they were made. append goes through ensure_popup, which creates any missing ancestors
 * recursively and adds an entry in each parent that opens the child. update and find_item look
 * only at plain items. remove drops a popup, its descendants and the entries that open it. build
 * turns a popup into a ui::menu recursively, and settings_additions puts the SETTINGS items before
 * the other top-level popups.
 */
#include "app/plugin_menus.h"

#include <algorithm>

namespace qor {

void plugin_menus::ensure_popup(const std::string& path) {
    if (popups_.count(path) != 0) return;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        popups_[path];
        if (path == settings_path) {
            // SETTINGS starts with a separator so that plugin items follow the program's own, and
            // it is kept out of top_level_.
            popups_[path].push_back({"", 0, 0, true, ""});
        } else {
            top_level_.push_back(path);
        }
        return;
    }
    const std::string parent = path.substr(0, slash);
    // Ancestors come first: "A/B/C" creates "A", then "A/B" with an entry "B" in "A", then "A/B/C"
    // with an entry "C" in "A/B".
    ensure_popup(parent);
    popups_[path];
    popups_[parent].push_back({path.substr(slash + 1), 0, 0, false, path});
}

void plugin_menus::append(const std::string& path, const std::string& text, std::uint32_t flags,
                          std::uint32_t id) {
    ensure_popup(path);
    // An empty text only creates the popups.
    if (!text.empty()) popups_[path].push_back({text, id, flags, false, ""});
}

bool plugin_menus::update(const std::string& path, std::uint32_t id, std::uint32_t flags) {
    const auto popup = popups_.find(path);
    if (popup == popups_.end()) return false;
    for (entry& item : popup->second) {
        if (item.separator || !item.sub_path.empty() || item.id != id) continue;
        // Only the grayed and checked bits are kept: flags 0xB stay 0xB, while 0x4 becomes 0. Only
        // the first item with that id changes.
        item.flags = flags & (disabled_bits | checked_bit);
        return true;
    }
    return false;
}

std::optional<std::uint32_t> plugin_menus::find_item(const std::string& path, const std::string& text) const {
    const auto popup = popups_.find(path);
    if (popup == popups_.end()) return std::nullopt;
    for (const entry& item : popup->second) {
        if (!item.separator && item.sub_path.empty() && item.text == text) return item.id;
    }
    return std::nullopt;
}

std::string plugin_menus::remove(const std::string& path) {
    if (path == settings_path) return "the settings menu is the program's own and stays";
    if (popups_.count(path) == 0) return "there is no menu \"" + path + "\"";
    const std::string below = path + "/";
    std::erase_if(popups_, [&](const auto& popup) {
        // The trailing "/" in the prefix means that removing "A/B" leaves "A/BC" in place.
        return popup.first == path || popup.first.starts_with(below);
    });
    for (auto& [name, entries] : popups_) {
        // Drops the entry in the parent that opened the removed popup; entries for its descendants
        // were inside popups that are already erased.
        std::erase_if(entries, [&](const entry& item) { return item.sub_path == path; });
    }
    std::erase(top_level_, path);
    return {};
}

ui::menu plugin_menus::build(const std::string& path) const {
    ui::menu result;
    const auto popup = popups_.find(path);
    if (popup == popups_.end()) return result;
    for (const entry& item : popup->second) {
        if (item.separator) {
            result.add_separator();
        } else if (!item.sub_path.empty()) {
            result.add_sub_menu(item.text, build(item.sub_path));
        } else {
            result.add_item(item.id, item.text, (item.flags & checked_bit) != 0,
                            (item.flags & disabled_bits) != 0);
        }
    }
    return result;
}

ui::menu plugin_menus::settings_additions() const {
    ui::menu result = build(settings_path);
    // The program's own items come first, then a separator.
    if (result.empty() && !top_level_.empty()) result.add_separator();
    for (const std::string& path : top_level_) result.add_sub_menu(path, build(path));
    return result;
}

}  // namespace qor
