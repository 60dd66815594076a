#pragma once
// The menu the menu tests use: a command, a separator, a disabled command,
// a sub-menu of two languages (the first checked) and a last command.

#include "ui/menus/menu.h"

namespace menu_test {

inline qor::ui::menu sample_menu() {
    qor::ui::menu sub;
    sub.add_item(230, "English", true).add_item(231, "Deutsch");
    qor::ui::menu m;
    m.add_item(1, "Open")
        .add_separator()
        .add_item(2, "Disabled", false, true)
        .add_sub_menu("Language", sub)
        .add_item(3, "Close");
    return m;
}

}  // namespace menu_test
