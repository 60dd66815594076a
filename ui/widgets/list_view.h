#pragma once
// The "SysListView32" window class in its report form: a header row with
// the column titles and one line per row, the whole row selected (full-row
// select), texts cut to their column. A press of the left or right button on
// a row selects it and tells the parent with WM_NOTIFY (NM_CLICK,
// NM_RCLICK); a press below the rows clears the selection.
//
// The messages take the structures below by address (lParam); texts are
// UTF-8 and copied:
// - LVM_INSERTCOLUMN: wParam the index, lParam a list_view_column; answers
//   the index it got;
// - LVM_INSERTITEM: lParam a list_view_item (row, text of column 0);
//   answers the row it got, or -1;
// - LVM_SETITEMTEXT: wParam the row, lParam a list_view_item (column, text);
//   false for a row or column that does not exist;
// - LVM_GETITEMTEXT: wParam the row, lParam a list_view_item (column in,
//   text out); answers the text's length, -1 when there is no such cell;
// - LVM_DELETEALLITEMS, LVM_GETITEMCOUNT;
// - LVM_GETSELECTIONMARK, LVM_SETSELECTIONMARK (wParam the row, -1 none;
//   answers the previous one).

#include <string>

#include "platform/wsl/types.h"

namespace qor::ui {

inline constexpr const char* list_view_class_name = "SysListView32";

inline constexpr std::uint32_t LVM_GETITEMCOUNT = 0x1004;
inline constexpr std::uint32_t LVM_INSERTITEM = 0x1007;
inline constexpr std::uint32_t LVM_DELETEALLITEMS = 0x1009;
inline constexpr std::uint32_t LVM_INSERTCOLUMN = 0x101B;
inline constexpr std::uint32_t LVM_GETITEMTEXT = 0x102D;
inline constexpr std::uint32_t LVM_SETITEMTEXT = 0x102E;
inline constexpr std::uint32_t LVM_GETSELECTIONMARK = 0x1042;
inline constexpr std::uint32_t LVM_SETSELECTIONMARK = 0x1043;

struct list_view_column {
    std::string title;
    int width = 0;
};

struct list_view_item {
    int row = 0;
    int column = 0;
    std::string text;
};

// What WM_NOTIFY carries (lParam) from a list view.
struct list_view_notify {
    wsl::hwnd from = 0;
    int id = 0;
    int code = 0;
    int row = -1;  // the row under the pointer, -1 for none
};

// The height of the header and of each row, in pixels.
inline constexpr int list_view_line_height = 17;

// Registers the class once per process; false (with last_error) when it
// cannot be registered.
bool register_list_view_class();

}  // namespace qor::ui
