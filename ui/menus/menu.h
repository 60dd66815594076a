#pragma once
// A menu: a list of items, each a command with an id and a text, a
// separator, or a sub-menu. Items may be checked or disabled. Menus are
// values; a sub-menu is held by its item.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qor::ui {

class menu;

struct menu_item {
    std::uintptr_t id = 0;  // the command; 0 for separators and sub-menus
    std::string text;       // UTF-8
    bool checked = false;
    bool disabled = false;
    bool separator = false;
    std::shared_ptr<const menu> sub;  // set for a sub-menu item

    // A command or sub-menu that can be chosen (not a separator, not disabled).
    bool selectable() const { return !separator && !disabled; }
};

class menu {
public:
    menu& add_item(std::uintptr_t id, std::string text, bool checked = false, bool disabled = false);
    menu& add_separator();
    menu& add_sub_menu(std::string text, menu sub);
    // Appends every item of `other`.
    menu& append(const menu& other);
    // Checks the item with `id` (searching sub-menus too) and unchecks the
    // other items of its menu whose ids lie in [first, last]; false when no
    // item has the id.
    bool check_radio(std::uintptr_t first, std::uintptr_t last, std::uintptr_t id);

    const std::vector<menu_item>& items() const { return items_; }
    bool empty() const { return items_.empty(); }

private:
    std::vector<menu_item> items_;
};

}  // namespace qor::ui
