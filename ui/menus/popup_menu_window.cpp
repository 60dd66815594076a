/*
 * Puts one menu level on the screen and draws it. The constructor lays the items out with
 * measure_menu_text, places the origin on the screen, creates the window and stores `this` in its
 * user data. popup_menu_proc finds the object through that user data and sends each WM_PAINT to
 * paint(). item_at, holds and item_rect translate between screen points and the layout's
 * window-relative rows through origin_. set_hot only records the hot index and invalidates;
 * paint() draws it later.
 */
#include "ui/menus/popup_menu_window.h"

#include "platform/wsl/bitmap.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/font.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/system_metrics.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_class.h"
#include "platform/wsl/window_data.h"
#include "platform/wsl/window_show.h"

namespace qor::ui {
namespace {

constexpr const char* popup_menu_class = "qor_popup_menu";
constexpr std::uint32_t text_format = wsl::DT_SINGLELINE | wsl::DT_VCENTER | wsl::DT_NOPREFIX;

// Null when the user data is unset: before the constructor stores `this`, and after the destructor
// clears it.
popup_menu_window* view_of(wsl::hwnd window) {
    return reinterpret_cast<popup_menu_window*>(wsl::get_window_long(window, wsl::GWLP_USERDATA));
}

wsl::lresult popup_menu_proc(wsl::hwnd window, std::uint32_t message, wsl::wparam w, wsl::lparam l) {
    switch (message) {
    // Without a view, WM_PAINT goes to the default procedure.
    case wsl::WM_PAINT:
        if (popup_menu_window* view = view_of(window)) {
            view->paint();
            return 0;
        }
        break;
    case wsl::WM_ERASEBKGND:
        // Returning 1 marks the background as erased. paint() fills the whole client area itself.
        return 1;
    default:
        break;
    }
    return wsl::def_window_proc(window, message, w, l);
}

// When this returns false, the constructor returns early and window_ stays 0.
bool ensure_class() {
    return wsl::class_registered(popup_menu_class) ||
           wsl::register_class(popup_menu_class, popup_menu_proc);
}

// A tick in the check gutter of `row`.
void draw_check(wsl::dc& context, const wsl::rect& row, wsl::colour c) {
    // Two strokes from (x, y): down-right to (x+3, y+3), then up to (x+10, y-4). With row.left 0
    // and a middle of 10, that is (6,10), (9,13), (12,6).
    const int x = row.left + 6, y = row.top + row.height() / 2;
    context.set_pen(c, 2);
    context.move_to({x, y});
    context.line_to({x + 3, y + 3});
    context.line_to({x + 10, y - 4});
}

// A small triangle pointing right in the arrow gutter of `row`.
void draw_arrow(wsl::dc& context, const wsl::rect& row, wsl::colour c) {
    const int x = row.right - menu_arrow_gutter / 2 - 2, y = row.top + row.height() / 2;
    // Four one-pixel columns that shrink by one pixel at top and bottom per step: heights 7, 5, 3
    // and 1, so the tip points right.
    for (int i = 0; i < 4; ++i) context.fill_rect({x + i, y - 3 + i, x + i + 1, y + 4 - i}, c);
}

}  // namespace

wsl::size measure_menu_text(std::string_view utf8) {
    // A one-pixel bitmap gives a device context without needing a window.
    wsl::bitmap scratch(1, 1);
    wsl::dc measure(scratch);
    measure.select_font(wsl::dialog_font());
    // Empty text is measured as one space, so an empty label still gets a line's height.
    return measure.text_extent(utf8.empty() ? std::string_view(" ") : utf8);
}

popup_menu_window::popup_menu_window(const menu& items, wsl::point at)
    : items_(items), layout_(layout_menu(items, measure_menu_text)) {
    // On failure window_ stays 0, which window() reports to the caller.
    if (!ensure_class()) return;
    const wsl::rect screen{0, 0, wsl::get_system_metrics(wsl::SM_CXSCREEN),
                           wsl::get_system_metrics(wsl::SM_CYSCREEN)};
    // The size must be known here, so the layout is built in the initializer list before this.
    origin_ = place_popup(at, layout_.size, screen);
    wsl::create_struct spec;
    spec.class_name = popup_menu_class;
    spec.style = wsl::WS_POPUP;
    spec.ex_style = wsl::WS_EX_TOOLWINDOW | wsl::WS_EX_TOPMOST | wsl::WS_EX_NOACTIVATE;
    spec.x = origin_.x;
    spec.y = origin_.y;
    spec.width = layout_.size.cx;
    spec.height = layout_.size.cy;
    window_ = wsl::create_window(spec);
    if (window_ == 0) return;
    // Set after creation, so messages sent during create_window reach def_window_proc through the
    // null view_of.
    wsl::set_window_long(window_, wsl::GWLP_USERDATA, reinterpret_cast<std::intptr_t>(this));
    // Shows the window above others without activating it, so the owner keeps the focus.
    wsl::set_window_pos(window_, wsl::HWND_TOPMOST, origin_.x, origin_.y, layout_.size.cx,
                        layout_.size.cy, wsl::SWP_NOACTIVATE | wsl::SWP_SHOWWINDOW);
    wsl::show_window(window_, wsl::SW_SHOWNOACTIVATE);
    // Requests the first paint with an erase, which WM_ERASEBKGND turns into a no-op.
    wsl::invalidate_rect(window_, nullptr, true);
}

popup_menu_window::~popup_menu_window() {
    // Skipped when creation failed or the window is already gone.
    if (window_ != 0 && wsl::is_window(window_)) {
        // Cleared first, so a message handled during destruction cannot reach this object.
        wsl::set_window_long(window_, wsl::GWLP_USERDATA, 0);
        wsl::destroy_window(window_);
    }
}

void popup_menu_window::set_hot(int index) {
    if (index == hot_) return;
    hot_ = index;
    // Repaints the whole window without erasing, since paint() covers every pixel.
    if (window_ != 0) wsl::invalidate_rect(window_, nullptr, false);
}

int popup_menu_window::item_at(wsl::point screen) const {
    // Screen to window coordinates. With origin (100,200), the point (130,215) becomes (30,15).
    return menu_item_at(layout_, {screen.x - origin_.x, screen.y - origin_.y});
}

bool popup_menu_window::holds(wsl::point screen) const {
    return wsl::rect{origin_.x, origin_.y, origin_.x + layout_.size.cx, origin_.y + layout_.size.cy}
        .contains(screen);
}

wsl::rect popup_menu_window::item_rect(int index) const {
    // at() throws std::out_of_range for an index outside the rows, including -1.
    const wsl::rect row = layout_.rows.at(static_cast<std::size_t>(index));
    return {row.left + origin_.x, row.top + origin_.y, row.right + origin_.x, row.bottom + origin_.y};
}

void popup_menu_window::paint() {
    wsl::paint_struct paint;
    // end_paint is called below even when no context was returned.
    wsl::dc* context = wsl::begin_paint(window_, paint);
    if (context != nullptr) {
        const wsl::rect all{0, 0, layout_.size.cx, layout_.size.cy};
        // The frame is drawn over the fill, so it sits on the window's outermost pixels.
        context->fill_rect(all, menu_colour);
        context->frame_rect(all, menu_border_colour);
        context->select_font(wsl::dialog_font());
        context->set_bk_mode(wsl::TRANSPARENT);
        // The rows of layout_ are read at the same indices as the items.
        for (std::size_t i = 0; i < items_.items().size(); ++i) {
            const menu_item& item = items_.items()[i];
            const wsl::rect row = layout_.rows[i];
            if (item.separator) {
                const int y = row.top + row.height() / 2;
                // A one-pixel line across the middle of the row, inset 2 pixels on each side.
                context->fill_rect({row.left + 2, y, row.right - 2, y + 1}, menu_separator_colour);
                continue;
            }
            // Only selectable items show the highlight. A hot separator or unselectable item stays
            // plain.
            if (static_cast<int>(i) == hot_ && item.selectable()) context->fill_rect(row, menu_hot_colour);
            const wsl::colour ink = item.disabled ? menu_disabled_text_colour : menu_text_colour;
            context->set_text_colour(ink);
            // The text leaves the left gutter free for the tick and the right gutter free for the
            // arrow.
            wsl::rect text{row.left + menu_check_gutter, row.top, row.right - menu_arrow_gutter, row.bottom};
            context->draw_text(item.text, text, text_format);
            if (item.checked) draw_check(*context, row, ink);
            if (item.sub) draw_arrow(*context, row, ink);
        }
    }
    wsl::end_paint(window_, paint);
}

}  // namespace qor::ui
