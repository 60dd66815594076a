#pragma once
// The "ComboBox" window class as a drop-down list: a field showing the
// selected item with an arrow on its right. A click (or F4, Alt+Down) drops
// the items below the field, the selected one checked, and the one chosen
// there is selected; Up, Down, Home and End step through the items while it
// has the focus. CB_ADDSTRING, CB_GETCOUNT, CB_GETCURSEL, CB_SETCURSEL and
// CB_RESETCONTENT as usual (CB_ERR, -1, for no selection); the window text
// is the selected item's. Selections the person makes are reported to the
// parent with CBN_SELCHANGE. The background is the parent's answer to
// WM_CTLCOLOREDIT, as for the edit field.

#include "platform/wsl/types.h"

namespace qor::ui {

inline constexpr const char* combo_box_class_name = "ComboBox";
inline constexpr wsl::lresult combo_box_error = -1;  // CB_ERR

// Registers the class once per process; false (with last_error) when it
// cannot be registered.
bool register_combo_box_class();

}  // namespace qor::ui
