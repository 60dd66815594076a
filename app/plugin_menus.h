#pragma once
// The menus that plugins build with their commands: popups named by paths of
// "/"-separated components, each holding items (a text, a command id of the
// plugin, grayed and checked flags) and the popups below it. The top-level
// path "SETTINGS" is the program's own settings menu: plugins append to it
// (after a separator) but can never remove it. GUI thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/menus/menu.h"

namespace qor {

class plugin_menus {
public:
    static constexpr const char* settings_path = "SETTINGS";
    // The flags' bits that gray an item and that check it.
    static constexpr std::uint32_t disabled_bits = 3;
    static constexpr std::uint32_t checked_bit = 8;

    // Creates the popups of every prefix of `path` that has none; then, with
    // a text, appends the item (`id`, `flags`) to the popup of `path`.
    void append(const std::string& path, const std::string& text, std::uint32_t flags, std::uint32_t id);
    // Sets the grayed and checked state of item `id` of the popup of `path`;
    // false when there is no such popup or item.
    bool update(const std::string& path, std::uint32_t id, std::uint32_t flags);
    // The id of the first item of the popup of `path` with this text.
    std::optional<std::uint32_t> find_item(const std::string& path, const std::string& text) const;
    // Removes the popup of `path`, the popups below it and the items that
    // lead to it. Empty when done, else why not (the settings menu is the
    // program's own; an unknown path).
    std::string remove(const std::string& path);

    // The popup of `path` as a menu, empty when there is none.
    ui::menu build(const std::string& path) const;
    // The items the program's settings menu gets: those appended to
    // "SETTINGS", then every other top-level popup as a sub-menu.
    ui::menu settings_additions() const;
    bool has_popup(const std::string& path) const { return popups_.count(path) != 0; }

private:
    struct entry {
        std::string text;
        std::uint32_t id = 0;
        std::uint32_t flags = 0;
        bool separator = false;
        std::string sub_path;  // set for the item that opens a popup
    };
    void ensure_popup(const std::string& path);

    std::map<std::string, std::vector<entry>> popups_;
    std::vector<std::string> top_level_;  // in the order they were made, "SETTINGS" aside
};

}  // namespace qor
