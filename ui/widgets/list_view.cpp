/*
 * Implements the report-style list view as a handler and a painter handed to
 * register_control_class. Each window's list_state (columns, rows of cell strings, the selected
 * row) lives in a process-wide control_state keyed by window. handle fetches that state for each
 * message and passes it to small helpers that change it and invalidate the window; paint reads the
 * same state to draw the header line and the rows. Every row keeps one string per column:
 * insert_column adds an empty cell to each row, and insert_item builds a row as wide as the
 * current columns. The third callback at registration calls forget for the window.
 */
#include "ui/widgets/list_view.h"

#include <algorithm>
#include <vector>

#include "platform/wsl/constants.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/font.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/send.h"
#include "platform/wsl/system_metrics.h"
#include "platform/wsl/window_data.h"
#include "platform/wsl/window.h"
#include "ui/widgets/control_class.h"
#include "ui/widgets/control_state.h"

namespace qor::ui {
namespace {

// Pixels kept clear on each side of a cell's text.
constexpr int text_margin = 4;

struct list_state {
    std::vector<list_view_column> columns;
    std::vector<std::vector<std::string>> rows;  // one text per column
    // -1 means no selection; select and insert_item keep it either -1 or the index of an existing
    // row.
    int selected = -1;
};

control_state<list_state>& states() {
    // Allocated once and never deleted, so it is not destroyed at exit.
    static auto* instance = new control_state<list_state>;
    return *instance;
}

// The background is not erased here, because paint fills the whole client area itself.
void repaint(wsl::hwnd window) { wsl::invalidate_rect(window, nullptr, false); }

bool has_cell(const list_state& state, int row, int column) {
    return row >= 0 && row < static_cast<int>(state.rows.size()) && column >= 0 &&
           column < static_cast<int>(state.columns.size());
}

wsl::lresult insert_column(wsl::hwnd window, list_state& state, wsl::wparam index,
                           const list_view_column& column) {
    // An index past the end appends: with 3 columns, wParam 10 gives 3, and 3 is answered.
    const auto at = std::min<std::size_t>(index, state.columns.size());
    state.columns.insert(state.columns.begin() + static_cast<std::ptrdiff_t>(at), column);
    // Every row gets an empty cell at the same index, so each row stays exactly as wide as the
    // columns.
    for (auto& cells : state.rows) cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(at), "");
    repaint(window);
    return static_cast<wsl::lresult>(at);
}

wsl::lresult insert_item(wsl::hwnd window, list_state& state, const list_view_item& item) {
    // A row needs column 0 to hold its text; a negative row is answered with -1.
    if (state.columns.empty() || item.row < 0) return -1;
    const auto at = std::min<std::size_t>(static_cast<std::size_t>(item.row), state.rows.size());
    std::vector<std::string> cells(state.columns.size());
    cells[0] = item.text;
    state.rows.insert(state.rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(cells));
    // A selection at or after the insertion point moves down so that it stays on the same row:
    // selected 2 and an insert at 1 give 3.
    if (state.selected >= static_cast<int>(at)) ++state.selected;
    repaint(window);
    return static_cast<wsl::lresult>(at);
}

wsl::lresult set_item_text(wsl::hwnd window, list_state& state, int row, const list_view_item& item) {
    // Answers 0 and changes nothing when either the row or the column is out of range.
    if (!has_cell(state, row, item.column)) return 0;
    state.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(item.column)] = item.text;
    repaint(window);
    return 1;
}

wsl::lresult get_item_text(const list_state& state, int row, list_view_item& item) {
    if (!has_cell(state, row, item.column)) return -1;
    item.text = state.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(item.column)];
    // The length in bytes of the UTF-8 text.
    return static_cast<wsl::lresult>(item.text.size());
}

wsl::lresult select(wsl::hwnd window, list_state& state, int row) {
    const int previous = state.selected;
    // Any row out of range, including -1, clears the selection. The previous row is answered,
    // which is what LVM_SETSELECTIONMARK returns.
    state.selected = row >= 0 && row < static_cast<int>(state.rows.size()) ? row : -1;
    if (state.selected != previous) repaint(window);
    return previous;
}

// The row under a client point, -1 for the header or below the rows.
int row_at(const list_state& state, wsl::point at) {
    const int row = at.y / list_view_line_height - 1;
    return at.y >= list_view_line_height && row < static_cast<int>(state.rows.size()) ? row : -1;
}

void press(wsl::hwnd window, list_state& state, wsl::lparam l, int code) {
    const int row = row_at(state, wsl::point_from_lparam(l));
    // A press on the header or below the rows clears the selection before the parent is told.
    select(window, state, row);
    const wsl::hwnd parent = wsl::get_parent(window);
    if (parent == 0) return;
    // The id comes from the window's GWLP_ID; row is -1 when no row was hit.
    list_view_notify notify{window, static_cast<int>(wsl::get_window_long(window, wsl::GWLP_ID)), code, row};
    // The state may go while the parent handles the notice: nothing is used after it.
    wsl::send_message(parent, wsl::WM_NOTIFY, static_cast<wsl::wparam>(notify.id),
                      reinterpret_cast<wsl::lparam>(&notify));
}

std::optional<wsl::lresult> handle(wsl::hwnd window, std::uint32_t message, wsl::wparam w,
                                   wsl::lparam l) {
    list_state& state = states().of(window);
    switch (message) {
    case LVM_INSERTCOLUMN:
        return insert_column(window, state, w, *reinterpret_cast<const list_view_column*>(l));
    case LVM_INSERTITEM:
        return insert_item(window, state, *reinterpret_cast<const list_view_item*>(l));
    case LVM_SETITEMTEXT:
        return set_item_text(window, state, static_cast<int>(w), *reinterpret_cast<const list_view_item*>(l));
    case LVM_GETITEMTEXT:
        return get_item_text(state, static_cast<int>(w), *reinterpret_cast<list_view_item*>(l));
    case LVM_DELETEALLITEMS:
        state.rows.clear();
        state.selected = -1;
        repaint(window);
        return 1;
    case LVM_GETITEMCOUNT:
        return static_cast<wsl::lresult>(state.rows.size());
    case LVM_GETSELECTIONMARK:
        return state.selected;
    case LVM_SETSELECTIONMARK:
        return select(window, state, static_cast<int>(w));
    case wsl::WM_LBUTTONDOWN:
        press(window, state, l, wsl::NM_CLICK);
        return 0;
    case wsl::WM_RBUTTONDOWN:
        press(window, state, l, wsl::NM_RCLICK);
        return 0;
    default:
        // nullopt marks the message as not handled here.
        return std::nullopt;
    }
}

// One line of cells from `top`; `cells` has a text per column.
void paint_line(wsl::dc& context, const list_state& state, const std::vector<std::string>& cells,
                int top, int right) {
    int left = 0;
    // Columns are laid out from x 0. Drawing stops once a column starts past the right edge. cells
    // must hold a text for every column, as both rows and titles do.
    for (std::size_t c = 0; c < state.columns.size() && left < right; ++c) {
        // Inset by text_margin on both sides and clipped at the client's right: a 100-pixel column
        // at left 0 with right 60 gives 4 to 56.
        wsl::rect cell{left + text_margin, top, std::min(left + state.columns[c].width, right) - text_margin,
                       top + list_view_line_height};
        // A column too narrow for the insets is skipped.
        if (!cell.empty())
            context.draw_text(cells[c], cell, wsl::DT_LEFT | wsl::DT_SINGLELINE | wsl::DT_VCENTER |
                                                  wsl::DT_NOPREFIX | wsl::DT_END_ELLIPSIS);
        // Advances by the full width, not the clipped one, so later columns keep their places.
        left += state.columns[c].width;
    }
}

void paint(wsl::hwnd window, wsl::dc& context) {
    wsl::rect area;
    wsl::get_client_rect(window, area);
    const list_state& state = states().of(window);
    context.select_font(wsl::dialog_font());
    context.set_bk_mode(wsl::TRANSPARENT);
    context.fill_rect(area, wsl::get_sys_color(wsl::COLOR_WINDOW));
    // The header band is drawn over the window colour, one line high.
    context.fill_rect({area.left, area.top, area.right, list_view_line_height},
                      wsl::get_sys_color(wsl::COLOR_BTNFACE));
    context.set_text_colour(wsl::get_sys_color(wsl::COLOR_BTNTEXT));
    std::vector<std::string> titles;
    for (const auto& column : state.columns) titles.push_back(column.title);
    // The header uses the same cell layout as the rows, at top 0.
    paint_line(context, state, titles, 0, area.right);
    for (std::size_t r = 0; r < state.rows.size(); ++r) {
        // Row r starts one line lower than its index, below the header: row 0 at 17.
        const int top = static_cast<int>(r + 1) * list_view_line_height;
        // Later rows lie lower still, so the first row below the area ends the loop.
        if (top >= area.bottom) break;
        const bool selected = static_cast<int>(r) == state.selected;
        if (selected)
            context.fill_rect({area.left, top, area.right, top + list_view_line_height},
                              wsl::get_sys_color(wsl::COLOR_HIGHLIGHT));
        context.set_text_colour(wsl::get_sys_color(selected ? wsl::COLOR_HIGHLIGHTTEXT : wsl::COLOR_WINDOWTEXT));
        paint_line(context, state, state.rows[r], top, area.right);
    }
    // The frame comes last so no fill covers it.
    context.frame_rect(area, wsl::get_sys_color(wsl::COLOR_BTNSHADOW));
}

}  // namespace

bool register_list_view_class() {
    return register_control_class(list_view_class_name,
                                  {handle, paint, [](wsl::hwnd window) { states().forget(window); }});
}

}  // namespace qor::ui
