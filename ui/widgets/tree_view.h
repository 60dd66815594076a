#pragma once
// The tree view control (class "SysTreeView32") in the one form the program
// uses: a single level of items, each a text with a value, one of them
// selected. A click or the Up and Down keys select; a change of selection is
// told to the parent with WM_NOTIFY, code TVN_SELCHANGED, whose lparam
// points to a tree_view_notify for the length of the send. Items are kept per
// window and dropped with it; any thread may call these functions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/wsl/types.h"

namespace qor::ui {

inline constexpr const char* tree_view_class_name = "SysTreeView32";
inline constexpr int tree_view_row_height = 20;
inline constexpr std::uint32_t tree_view_selection_colour = 0x0054A6;  // 0xRRGGBB, under the selected item

struct tree_view_notify {
    wsl::hwnd from = 0;
    std::intptr_t id = 0;
    int code = 0;
    std::size_t item = 0;        // the newly selected item's position
    std::intptr_t value = 0;     // its value
};

bool register_tree_view_class();

// Inserts an item at `position` (clamped to the count); returns where it went,
// or nothing when `tree` is no tree view.
std::optional<std::size_t> tree_view_insert(wsl::hwnd tree, std::size_t position, const std::string& text,
                                            std::intptr_t value);
std::size_t tree_view_count(wsl::hwnd tree);
std::optional<std::intptr_t> tree_view_value(wsl::hwnd tree, std::size_t position);
std::optional<std::string> tree_view_text(wsl::hwnd tree, std::size_t position);
// Removes the first item with `value`; false when there is none.
bool tree_view_remove_value(wsl::hwnd tree, std::intptr_t value);
// Selects the item and, when the selection changed, notifies the parent.
bool tree_view_select(wsl::hwnd tree, std::size_t position);
std::optional<std::size_t> tree_view_selection(wsl::hwnd tree);

}  // namespace qor::ui
