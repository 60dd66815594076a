/*
 * Subclasses an existing Edit window so that it shows and navigates several lines, while the edit
 * control keeps the text, the selection and typing. proc takes painting, Enter, Up, Down, Home,
 * End and pointer presses and drags, and hands everything else to the previous window procedure
 * saved by create. Each of these actions reads the text and the selection back from the window,
 * splits the text with text_lines and sets the selection with EM_SETSEL. The only state kept here
 * is the first visible line, the sideways scroll and the drag anchor. A process-wide
 * control_registry owns the records and ends each one when WM_DESTROY or WM_NCDESTROY reaches
 * proc.
 */
#include "ui/widgets/multi_line_edit.h"

#include <algorithm>
#include <string>

#include "platform/wsl/brush.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/focus.h"
#include "platform/wsl/font.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/input.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/send.h"
#include "platform/wsl/system_metrics.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_data.h"
#include "ui/widgets/control_registry.h"
#include "ui/widgets/edit_control.h"
#include "ui/widgets/edit_text.h"
#include "ui/widgets/text_lines.h"

namespace qor::ui {
namespace {

control_registry<multi_line_edit>& registry() {
    static auto* instance = new control_registry<multi_line_edit>;
    return *instance;
}

std::u16string text_of(wsl::hwnd window) { return utf16_of_text(wsl::get_window_text(window)); }

// The width of units [begin, end) of `text`.
int width_of(std::u16string_view text, std::size_t begin, std::size_t end) {
    // Measured with the dialog font, the same font on_paint draws with, so click positions match
    // the drawn text.
    return wsl::text_extent(wsl::dialog_font(), utf8_of_text(text.substr(begin, end - begin))).cx;
}

std::pair<std::size_t, std::size_t> selection_of(wsl::hwnd window) {
    std::uint32_t start = 0, end = 0;
    // EM_GETSEL fills both values through the pointers it is given.
    wsl::send_message(window, wsl::EM_GETSEL, reinterpret_cast<wsl::wparam>(&start),
                      reinterpret_cast<wsl::lparam>(&end));
    return {start, end};
}

}  // namespace

multi_line_edit* multi_line_edit::create(wsl::hwnd window) {
    // A second create returns the record that already exists, so the window is never subclassed
    // twice.
    if (multi_line_edit* existing = of(window)) return existing;
    if (!wsl::is_window(window)) return nullptr;
    multi_line_edit* record = registry().add(window, std::unique_ptr<multi_line_edit>(new multi_line_edit(window)));
    // The procedure that subclass replaces is kept so that proc can forward to it.
    record->previous_ = registry().subclass(window);
    return record;
}

multi_line_edit* multi_line_edit::of(wsl::hwnd window) { return registry().find(window); }

wsl::lresult multi_line_edit::proc(std::uint32_t message, wsl::wparam w, wsl::lparam l) {
    switch (message) {
    case wsl::WM_PAINT:
        on_paint();
        return 0;
    case wsl::WM_CHAR:
        // Other characters stay with the edit control's own typing.
        if (w != u'\r' && w != u'\n') break;
        // A read-only field swallows Enter without inserting anything.
        if ((wsl::get_window_long(window_, wsl::GWL_STYLE) & wsl::ES_READONLY) == 0)
            wsl::send_message(window_, wsl::EM_REPLACESEL, 1, reinterpret_cast<wsl::lparam>("\n"));
        // Answering 0 keeps the carriage return from the edit control.
        return 0;
    case wsl::WM_KEYDOWN:
        // Keys that on_key does not take go on to the edit control.
        if (on_key(w)) return 0;
        break;
    case wsl::WM_LBUTTONDOWN: {
        // The edit control handles the press first; then the caret it chose is replaced by the
        // position on the clicked line.
        const wsl::lresult result = wsl::call_window_proc(previous_, window_, message, w, l);
        on_button_down(wsl::point_from_lparam(l));
        return result;
    }
    case wsl::WM_MOUSEMOVE:
        // Moves are taken only while this window holds the capture, that is during a drag.
        if (wsl::get_capture() != window_) break;
        on_mouse_move(wsl::point_from_lparam(l));
        return 0;
    case wsl::WM_DESTROY:
    case wsl::WM_NCDESTROY:
        return registry().end(window_, previous_, message, w, l);  // `this` ends here
    default:
        break;
    }
    return wsl::call_window_proc(previous_, window_, message, w, l);
}

bool multi_line_edit::on_key(wsl::wparam key) {
    // The caret is the end of EM_GETSEL's selection. Each key sets anchor and caret to the same
    // place, so Shift is not consulted and any selection collapses.
    const std::u16string text = text_of(window_);
    const text_lines lines(text);
    const std::size_t at = caret();
    const text_line& line = lines.lines()[lines.line_of(at)];
    switch (key) {
    case wsl::VK_UP: select(lines.moved_by_lines(at, -1), lines.moved_by_lines(at, -1)); return true;
    case wsl::VK_DOWN: select(lines.moved_by_lines(at, 1), lines.moved_by_lines(at, 1)); return true;
    case wsl::VK_HOME: select(line.begin, line.begin); return true;
    case wsl::VK_END: select(line.end, line.end); return true;
    default: return false;
    }
}

void multi_line_edit::on_button_down(wsl::point at) {
    // Remembered so that on_mouse_move can extend the selection from the press.
    anchor_ = position_at(at);
    select(anchor_, anchor_);
}

void multi_line_edit::on_mouse_move(wsl::point at) { select(anchor_, position_at(at)); }

std::size_t multi_line_edit::position_at(wsl::point at) const {
    const std::u16string text = text_of(window_);
    const text_lines lines(text);
    // The row is counted below the top margin, and a point above it counts as row 0: with height
    // 15, y 40 gives (40 - 2) / 15 = row 2. Rows past the text map to the last line.
    const int row = std::max(0, (at.y - edit_margin) / line_height());
    const std::size_t index =
        std::min(lines.lines().size() - 1, first_line_ + static_cast<std::size_t>(row));
    const text_line& line = lines.lines()[index];
    // The target x is in line coordinates, so the sideways scroll is added back.
    const int target = at.x - edit_margin + scroll_x_;
    std::size_t best = line.begin;
    // Tries every position of the line and keeps the one whose measured width is nearest the
    // target; ties keep the earlier one. Widths 0, 7 and 14 with target 9 give position 1.
    for (std::size_t p = line.begin; p <= line.end; ++p) {
        if (std::abs(width_of(text, line.begin, p) - target) < std::abs(width_of(text, line.begin, best) - target))
            best = p;
    }
    return best;
}

void multi_line_edit::select(std::size_t anchor, std::size_t caret) {
    // The anchor goes in wParam and the caret in lParam. The whole window is invalidated because
    // on_paint draws the selection and the caret itself.
    wsl::send_message(window_, wsl::EM_SETSEL, anchor, static_cast<wsl::lparam>(caret));
    wsl::invalidate_rect(window_, nullptr, false);
}

std::size_t multi_line_edit::caret() const { return selection_of(window_).second; }

// "Ag" measures both ascent and descent; the minimum of 1 keeps the row divisions from dividing by
// zero.
int multi_line_edit::line_height() const { return std::max(1, wsl::text_extent(wsl::dialog_font(), "Ag").cy); }

void multi_line_edit::on_paint() {
    wsl::paint_struct paint;
    // begin_paint may give no context; end_paint still runs below.
    wsl::dc* context = wsl::begin_paint(window_, paint);
    wsl::rect client;
    wsl::get_client_rect(window_, client);
    if (context != nullptr && !client.empty()) {
        context->select_font(wsl::dialog_font());
        context->set_bk_colour(wsl::get_sys_color(wsl::COLOR_WINDOW));
        context->set_text_colour(wsl::get_sys_color(wsl::COLOR_WINDOWTEXT));
        // The parent's control colour, as for every edit field.
        const wsl::hwnd parent = wsl::get_parent(window_);
        // The parent's answer is used as a brush; without a parent it is 0.
        const auto brush = parent ? static_cast<wsl::hbrush>(wsl::send_message(
                                        parent, wsl::WM_CTLCOLOREDIT, wsl::dc_to_wparam(context),
                                        static_cast<wsl::lparam>(window_)))
                                  : 0;
        // No brush, or a failed fill, falls back to the window colour.
        if (brush == 0 || !wsl::fill_rect(*context, client, brush))
            context->fill_rect(client, wsl::get_sys_color(wsl::COLOR_WINDOW));
        // Text is drawn over the filled background and the selection highlight without painting
        // its own background.
        context->set_bk_mode(wsl::TRANSPARENT);

        const std::u16string text = text_of(window_);
        const text_lines lines(text);
        const auto [start, end] = selection_of(window_);
        const std::size_t caret_line = lines.line_of(end);
        // Scrolled so that the caret's line shows.
        const int height = line_height();
        // The number of whole rows that fit, at least 1: client height 100 with margins of 2 and
        // height 16 gives 96 / 16 = 6.
        const auto rows = static_cast<std::size_t>(std::max(1, (client.height() - 2 * edit_margin) / height));
        if (caret_line < first_line_) first_line_ = caret_line;
        if (caret_line >= first_line_ + rows) first_line_ = caret_line + 1 - rows;
        // Scrolled sideways so that the caret shows on a long line.
        const int caret_x = width_of(text, lines.lines()[caret_line].begin, end);
        // Recomputed on every paint: 0 while the caret fits, else just enough to put the caret at
        // the inner right edge. An inner width of 195 and a caret at 250 give 55. Every line
        // shifts by this amount.
        scroll_x_ = std::max(0, caret_x - (client.width() - 2 * edit_margin - 1));
        const int left = edit_margin - scroll_x_;
        const bool focused = wsl::get_focus() == window_;
        for (std::size_t i = first_line_; i < lines.lines().size() && i < first_line_ + rows; ++i) {
            const text_line& line = lines.lines()[i];
            const int top = edit_margin + static_cast<int>(i - first_line_) * height;
            // The selection is clipped to this line; it is highlighted only while the field has
            // focus.
            const std::size_t from = std::clamp(start, line.begin, line.end);
            const std::size_t to = std::clamp(end, line.begin, line.end);
            if (focused && from < to) {
                context->fill_rect({left + width_of(text, line.begin, from), top,
                                    left + width_of(text, line.begin, to), top + height},
                                   wsl::get_sys_color(wsl::COLOR_HIGHLIGHT));
            }
            wsl::rect place{left, top, client.right, top + height};
            context->draw_text(utf8_of_text(std::u16string_view(text).substr(line.begin, line.end - line.begin)),
                               place, wsl::DT_LEFT | wsl::DT_SINGLELINE | wsl::DT_NOPREFIX | wsl::DT_NOCLIP);
            if (focused && i == caret_line) {
                const int x = left + caret_x;
                // The caret is a one-pixel bar in the current text colour, which may be the one
                // the parent set in its colour answer.
                context->fill_rect({x, top, x + 1, top + height}, context->text_colour());
            }
        }
    }
    wsl::end_paint(window_, paint);
}

}  // namespace qor::ui
