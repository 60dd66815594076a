/*
 * Builds menus as plain values: each add function appends one item and returns the menu for
 * chaining. check_radio first looks for the id among this level's own commands. If it is not
 * there, check_radio recurses into the sub-menus and replaces the shared sub-menu that held it
 * with a changed copy.
 */
#include "ui/menus/menu.h"

namespace qor::ui {

menu& menu::add_item(std::uintptr_t id, std::string text, bool checked, bool disabled) {
    menu_item item;
    item.id = id;
    item.text = std::move(text);
    item.checked = checked;
    item.disabled = disabled;
    items_.push_back(std::move(item));
    return *this;
}

menu& menu::add_separator() {
    menu_item item;
    item.separator = true;
    items_.push_back(std::move(item));
    return *this;
}

menu& menu::add_sub_menu(std::string text, menu sub) {
    menu_item item;
    item.text = std::move(text);
    item.sub = std::make_shared<const menu>(std::move(sub));
    items_.push_back(std::move(item));
    return *this;
}

menu& menu::append(const menu& other) {
    items_.insert(items_.end(), other.items_.begin(), other.items_.end());
    return *this;
}

bool menu::check_radio(std::uintptr_t first, std::uintptr_t last, std::uintptr_t id) {
    bool found = false;
    // Only commands of this level match; separator and sub-menu items are never counted, whatever
    // their id.
    for (const menu_item& item : items_) found = found || (!item.sub && !item.separator && item.id == id);
    if (found) {
        for (menu_item& item : items_) {
            // Ids outside [first, last] keep their check state, so other groups in the same menu
            // are left alone.
            if (item.sub || item.separator || item.id < first || item.id > last) continue;
            item.checked = item.id == id;
        }
        return true;
    }
    for (menu_item& item : items_) {
        if (!item.sub) continue;
        // Sub-menus are shared as const; a changed copy replaces this one.
        menu copy = *item.sub;
        if (copy.check_radio(first, last, id)) {
            item.sub = std::make_shared<const menu>(std::move(copy));
            return true;
        }
    }
    return false;
}

}  // namespace qor::ui
