#pragma once
// What the control layers add to skinned frames: how a dialog's child
// controls of a class get their skin (skin_children), and how owner-drawn
// controls are drawn when their skinned parent gets WM_DRAWITEM. The frames
// know no controls themselves; the skinned buttons register for "Button",
// the rich-text statics for "Static". Set at GUI start, read on the threads
// that own skinned windows.

#include <functional>
#include <string>

#include "platform/wsl/owner_draw.h"
#include "platform/wsl/types.h"

namespace qor::ui {

using child_skinner = std::function<void(wsl::hwnd control)>;
// Draws the item; false when it is none of the drawer's.
using item_drawer = std::function<bool(const wsl::draw_item_struct& item)>;

// `class_name` is compared without regard to case; a null skinner removes it.
void set_child_skinner(const std::string& class_name, child_skinner skinner);
// Skins `control` when a skinner is registered for its class; false when none is.
bool skin_child(wsl::hwnd control);

void set_item_drawer(item_drawer drawer);
// True when the registered drawer drew the item.
bool draw_item(const wsl::draw_item_struct& item);

}  // namespace qor::ui
