#pragma once
// The "Button" window class: push buttons, check boxes, radio buttons and
// group boxes. A press with the left button (or the space bar) and a release
// over the button clicks it: automatic check boxes and radio buttons change
// their check, and the parent gets WM_COMMAND with BN_CLICKED. Owner-drawn
// buttons (BS_OWNERDRAW) ask their parent to draw them with WM_DRAWITEM;
// the others draw a plain face with their text.
//
// BM_GETCHECK, BM_SETCHECK, BM_GETSTATE, BM_CLICK; BM_SETIMAGE takes the
// address of a wsl::bitmap the caller keeps alive and BM_GETIMAGE returns it.

#include "platform/wsl/types.h"

namespace qor::ui {

inline constexpr const char* button_class_name = "Button";

// Registers the class once per process; false (with last_error) when it
// cannot be registered.
bool register_button_class();

// The state of a button that BM_GETSTATE reports: BST_ bits.
inline constexpr std::uint32_t BST_UNCHECKED = 0;
inline constexpr std::uint32_t BST_CHECKED = 1;
inline constexpr std::uint32_t BST_PUSHED = 4;
inline constexpr std::uint32_t BST_FOCUS = 8;

}  // namespace qor::ui
