/*
 * Keeps a single tooltip popup whose handle and text sit in a mutex-guarded static. show_tooltip
 * translates a key, stores the text, sizes and shows the window, and starts a timer. The window
 * procedure paints the stored text and the border, and hides the tip when the timer fires.
 * create_tooltip registers the class when it is missing and makes the window lazily;
 * destroy_tooltip clears the handle before destroying the window.
 */
#include "ui/frames/tooltip.h"

#include <mutex>

#include "core/utf.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/font.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/timer.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_class.h"
#include "platform/wsl/window_show.h"
#include "ui/language.h"
#include "ui/menus/menu_tracking.h"

namespace qor::ui {
namespace {

constexpr const char* tooltip_class = "qor_tool_tip_atom";
constexpr std::uint32_t text_format = wsl::DT_WORDBREAK | wsl::DT_NOPREFIX;

struct tooltip_state {
    std::mutex lock;  // guards the fields below
    wsl::hwnd window = 0;
    std::string text;
};

// Function-local static, built on first use.
tooltip_state& state() {
    static tooltip_state s;
    return s;
}

std::string current_text() {
    std::lock_guard guard(state().lock);
    return state().text;
}

// Fills the whole client area itself, which is why WM_ERASEBKGND needs no default erase, then
// draws the stored text inset by the padding on each side.
void paint_tooltip(wsl::hwnd window) {
    wsl::paint_struct paint;
    wsl::dc* context = wsl::begin_paint(window, paint);
    if (context != nullptr) {
        wsl::rect client;
        wsl::get_client_rect(window, client);
        context->fill_rect(client, tooltip_colour);
        context->select_font(wsl::dialog_font());
        context->set_bk_mode(wsl::TRANSPARENT);
        context->set_text_colour(0);
        wsl::rect text_area = client.inflate(-tooltip_padding, -tooltip_padding);
        context->draw_text(current_text(), text_area, text_format);
    }
    wsl::end_paint(window, paint);
}

void paint_border(wsl::hwnd window) {
    std::unique_ptr<wsl::dc> context = wsl::get_window_dc(window);
    wsl::rect bounds;
    if (!context || !wsl::get_window_rect(window, bounds)) return;
    // The window DC's origin is the window's own top-left corner, so the border starts at 0,0 and
    // not at the screen position.
    context->frame_rect({0, 0, bounds.width(), bounds.height()}, tooltip_border_colour);
}

wsl::lresult tooltip_proc(wsl::hwnd window, std::uint32_t message, wsl::wparam w, wsl::lparam l) {
    switch (message) {
    case wsl::WM_PAINT:
        paint_tooltip(window);
        return 0;
    case wsl::WM_ERASEBKGND:
        // Reporting the background as erased stops default erasing; paint_tooltip covers the whole
        // client area anyway.
        return 1;
    case wsl::WM_NCPAINT:
        paint_border(window);
        return 0;
    case wsl::WM_TIMER:
        if (w == tooltip_timer_id) hide_tooltip();
        return 0;
    case wsl::WM_NCHITTEST:
        // Transparent to hit-testing, so mouse input goes to whatever window lies underneath the
        // tip.
        return wsl::HTTRANSPARENT;
    default:
        return wsl::def_window_proc(window, message, w, l);
    }
}

}  // namespace

std::string tooltip_text(std::u16string_view language_text) {
    std::u16string text(language_text);
    while (text.size() > 2 && text.ends_with(u"\r\n")) text.resize(text.size() - 3);
    std::u16string lines;
    // Each "\r\n" pair becomes one "\n"; a lone "\r" or "\n" is copied as it is, so "A\r\nB" gives
    // "A\nB".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            lines += u'\n';
            ++i;
        } else {
            lines += text[i];
        }
    }
    return xstd::wide_to_utf8(lines);
}

bool create_tooltip() {
    if (tooltip_window() != 0) return true;
    // Registration is attempted only when the class is missing, so a class left from an earlier
    // creation is reused.
    if (!wsl::class_registered(tooltip_class) && !wsl::register_class(tooltip_class, tooltip_proc))
        return false;
    wsl::create_struct spec;
    spec.class_name = tooltip_class;
    spec.style = wsl::WS_POPUP | wsl::WS_BORDER;
    spec.ex_style = wsl::WS_EX_TOOLWINDOW | wsl::WS_EX_TOPMOST | wsl::WS_EX_NOACTIVATE;
    spec.width = 10;
    spec.height = 10;
    const wsl::hwnd window = wsl::create_window(spec);
    if (window == 0) return false;
    std::lock_guard guard(state().lock);
    state().window = window;
    return true;
}

void destroy_tooltip() {
    wsl::hwnd window = 0;
    {
        std::lock_guard guard(state().lock);
        // Swapping under the lock makes tooltip_window report 0 at once, and the window is then
        // destroyed without the lock held.
        std::swap(window, state().window);
    }
    if (window != 0) wsl::destroy_window(window);
}

wsl::hwnd tooltip_window() {
    std::lock_guard guard(state().lock);
    return state().window;
}

void show_tooltip(std::string_view tip_key, wsl::point screen) {
    hide_tooltip();
    // An open menu covers what the tip would explain.
    if (menu_is_open()) return;
    const std::string text = tooltip_text(program_language_texts().translate(tip_key));
    if (text.empty() || !create_tooltip()) return;
    const wsl::hwnd window = tooltip_window();
    {
        std::lock_guard guard(state().lock);
        state().text = text;
    }
    // A 1 by 1 bitmap gives a DC for measuring. DT_CALCRECT sets the area to the extent of the
    // text wrapped at 400 pixels without drawing it; a result of 180 by 26 gives a window of 180 +
    // 10 + 2 = 192 by 38.
    wsl::bitmap scratch(1, 1);
    wsl::dc measure(scratch);
    measure.select_font(wsl::dialog_font());
    wsl::rect area{0, 0, tooltip_max_width, 0};
    measure.draw_text(text, area, text_format | wsl::DT_CALCRECT);
    const int frame = 2;  // the one-pixel border on each side
    wsl::set_window_pos(window, wsl::HWND_TOPMOST, screen.x, screen.y,
                        area.width() + 2 * tooltip_padding + frame,
                        area.height() + 2 * tooltip_padding + frame,
                        wsl::SWP_NOACTIVATE | wsl::SWP_SHOWWINDOW);
    wsl::show_window(window, wsl::SW_SHOWNOACTIVATE);
    // Forces a repaint with the new text even when the window keeps its old size.
    wsl::invalidate_rect(window, nullptr, true);
    // WM_TIMER with this id calls hide_tooltip after 5 s.
    wsl::set_timer(window, tooltip_timer_id, tooltip_timeout_ms);
}

void hide_tooltip() {
    const wsl::hwnd window = tooltip_window();
    if (window == 0 || !wsl::is_window_visible(window)) return;
    // Stopping the timer on hide means a later tip counts its full timeout from its own set_timer.
    wsl::kill_timer(window, tooltip_timer_id);
    wsl::show_window(window, wsl::SW_HIDE);
}

}  // namespace qor::ui
