/*
 * Subclasses a static window so that it shows its text as rich markup, keeping one record per
 * window in a registry that sends the window's messages to proc. create reads the window's current
 * text and subclasses the window. set_text and WM_SETTEXT feed the document, and lay_out measures
 * it. When the text is taller than the client area, lay_out either runs a bounce timer or makes,
 * updates or drops a scroll bar child, depending on scrollable_. offset_ is the shared vertical
 * shift: on_vscroll and on_bounce change it, and on_paint draws the text moved up by it while
 * collecting the link areas that the mouse handlers test.
 */
#include "ui/rich_text/skin_static.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/wsl/constants.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/input.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/post.h"
#include "platform/wsl/scroll_info.h"
#include "platform/wsl/send.h"
#include "platform/wsl/system_metrics.h"
#include "platform/wsl/timer.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_class.h"
#include "platform/wsl/window_data.h"
#include "ui/widgets/control_registry.h"
#include "ui/widgets/scroll_bar.h"
#include "ui/rich_text/rich_link.h"

namespace qor::ui {
namespace {

// The static "type" bits of the style; types from 4 on draw one line.
constexpr std::uint32_t static_type_mask = 0x1F;
constexpr std::uint32_t static_first_single_line_type = 4;

// The records of all skinned statics, made on first use: create adds to it, of looks windows up in
// it, and proc's destroy messages end entries through it.
control_registry<skin_static>& registry() {
    static control_registry<skin_static> records;
    return records;
}

std::string with_breaks(std::string text) {
    // After each replacement the search resumes 4 bytes on, just past the inserted "<br>", so
    // "a\r\nb" becomes "a<br>b" and no inserted text is searched again.
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 4) {
        text.replace(at, 2, "<br>");
    }
    return text;
}

wsl::rect client_of(wsl::hwnd window) {
    wsl::rect r;
    wsl::get_client_rect(window, r);
    return r;
}

// The point that `transform` maps onto `p` (a transform that cannot be
// inverted maps nothing back: the point stays).
wsl::point untransformed(const wsl::xform& t, wsl::point p) {
    // Inverts the 2x2 part by Cramer's rule after taking off dx and dy. For example, with m11 =
    // m22 = 2, the other two 0, dx = 10 and dy = 4, the point (30, 14) gives x = 20 and y = 10,
    // det = 4, and so (10, 5). The int casts truncate toward zero.
    const double det = static_cast<double>(t.m11) * t.m22 - static_cast<double>(t.m12) * t.m21;
    if (det == 0) return p;
    const double x = p.x - t.dx, y = p.y - t.dy;
    return {static_cast<int>((x * t.m22 - y * t.m21) / det), static_cast<int>((y * t.m11 - x * t.m12) / det)};
}

// The six floats are read in the order m11, m12, m21, m22, dx, dy and copied, so the caller's
// array is not kept.
wsl::xform read_transform(const float* six) {
    wsl::xform t;
    t.m11 = six[0];
    t.m12 = six[1];
    t.m21 = six[2];
    t.m22 = six[3];
    t.dx = six[4];
    t.dy = six[5];
    return t;
}

}  // namespace

skin_static::skin_static(wsl::hwnd window) : window_(window) {}

skin_static* skin_static::of(wsl::hwnd window) { return registry().find(window); }

skin_static* skin_static::create(wsl::hwnd window) {
    // A window that is already skinned returns its record, so a second call does not subclass it
    // twice.
    if (skin_static* existing = of(window)) return existing;
    if (!wsl::is_window(window)) return nullptr;
    skin_static* record = registry().add(window, std::unique_ptr<skin_static>(new skin_static(window)));
    record->document_.append(with_breaks(wsl::get_window_text(window)));
    // previous_ holds what the registry's subclassing returns; proc forwards every unhandled
    // message to it.
    record->previous_ = registry().subclass(window);
    record->lay_out();
    return record;
}

void skin_static::set_text(std::string_view markup) {
    const std::string& shown = document_.markup();
    // A text that only grew appends its tail: with "ab" shown, "abc" reads just "c", and an equal
    // text appends nothing. A changed prefix such as "xbc", a shorter text, or an empty shown text
    // clears the document and reads everything again.
    if (!shown.empty() && markup.size() >= shown.size() && markup.starts_with(shown)) {
        document_.append(markup.substr(shown.size()));  // a growing text: only the new part is read
    } else {
        document_.clear();
        document_.append(markup);
    }
    lay_out();
}

void skin_static::set_colour(wsl::colour colour) {
    colour_ = colour;
    wsl::invalidate_rect(window_, nullptr, false);
}

void skin_static::set_opaque(bool opaque) {
    opaque_ = opaque;
    wsl::invalidate_rect(window_, nullptr, false);
}

void skin_static::set_scrollable(bool scrollable) {
    // Scrollability decides between a bar and bouncing, so the layout is redone rather than only
    // repainted.
    scrollable_ = scrollable;
    lay_out();
}

void skin_static::set_transform(const float* transform) {
    // A null pointer removes the transform.
    transform_ = transform != nullptr ? std::optional(read_transform(transform)) : std::nullopt;
    wsl::invalidate_rect(window_, nullptr, false);
}

void skin_static::set_text_from_elsewhere(bool from_elsewhere) { from_elsewhere_ = from_elsewhere; }

int skin_static::text_width() const {
    // Wrapping width is the client width minus the bar while a bar exists, never below 1, so a
    // collapsed window still measures.
    const int bar = bar_ != 0 ? wsl::get_system_metrics(wsl::SM_CXVSCROLL) : 0;
    return std::max(1, client_of(window_).width() - bar);
}

int skin_static::alignment() const {
    const auto style = static_cast<std::uint32_t>(wsl::get_window_long(window_, wsl::GWL_STYLE));
    const std::uint32_t type = style & static_type_mask;
    // Either ellipsis flag, or a type of 4 or more, draws a single line. Otherwise SS_RIGHT and
    // SS_CENTER pick their alignment, and every other type is left-aligned.
    if ((style & (wsl::SS_ENDELLIPSIS | wsl::SS_PATHELLIPSIS)) != 0 || type >= static_first_single_line_type) {
        return rich_single_line;
    }
    if (type == wsl::SS_RIGHT) return rich_align_right;
    if (type == wsl::SS_CENTER) return rich_align_centre;
    return rich_align_left;
}

void skin_static::resize_by(int dx) {
    wsl::rect bounds;
    wsl::get_window_rect(window_, bounds);
    // Only the outer width changes; position, height and z-order stay. make_bar and drop_bar pass
    // opposite margins, so a dropped bar gives its margin back.
    wsl::set_window_pos(window_, 0, 0, 0, bounds.width() + dx, bounds.height(),
                        wsl::SWP_NOMOVE | wsl::SWP_NOZORDER | wsl::SWP_NOACTIVATE);
}

void skin_static::make_bar() {
    // The bar's class is registered once. The bar is a child along the right edge at full client
    // height.
    if (!wsl::class_registered(static_scroll_bar_class)) {
        wsl::register_class(static_scroll_bar_class, wsl::def_window_proc);
    }
    const wsl::rect client = client_of(window_);
    const int width = wsl::get_system_metrics(wsl::SM_CXVSCROLL);
    wsl::create_struct spec;
    spec.class_name = static_scroll_bar_class;
    spec.style = wsl::WS_CHILD | wsl::WS_VISIBLE;
    spec.parent = window_;
    spec.id = static_scroll_bar_id;
    spec.x = client.right - width;
    spec.width = width;
    spec.height = client.height();
    bar_ = wsl::create_window(spec);
    // If creation fails, bar_ stays 0 and the window is not widened.
    if (bar_ == 0) return;
    skin_scrollbar::skin(bar_);
    resize_by(static_bar_margin);
}

void skin_static::drop_bar() {
    const wsl::hwnd bar = bar_;
    // bar_ and offset_ are cleared before the bar is destroyed, so anything handled during
    // destruction or the resize that follows sees no bar and unscrolled text.
    bar_ = 0;
    offset_ = 0;
    wsl::destroy_window(bar);
    resize_by(-static_bar_margin);
}

void skin_static::update_bar(bool was_at_end) {
    const wsl::rect client = client_of(window_);
    const int width = wsl::get_system_metrics(wsl::SM_CXVSCROLL);
    wsl::move_window(bar_, client.right - width, 0, width, client.height(), true);
    wsl::scroll_info info;
    info.mask = wsl::SIF_RANGE | wsl::SIF_PAGE;
    // For example, text 500 high in a client area 150 high gives max = 500 − 150 + 5 = 355, and
    // page = min(100, 319 + 4) = 100.
    info.max = std::max(0, text_height_ - client.height() + static_bar_margin);
    info.page = static_cast<std::uint32_t>(std::max(0, std::min(client.height() * 2 / 3, info.max * 9 / 10 + 4)));
    if (was_at_end) {
        info.mask |= wsl::SIF_POS;
        info.pos = info.max;  // a growing text stays scrolled to its end
    }
    wsl::send_message(bar_, wsl::SBM_SETSCROLLINFO, 1, reinterpret_cast<wsl::lparam>(&info));
    // The position is read back from the bar, so offset_ matches wherever the bar settled within
    // its new range.
    offset_ = static_cast<int>(wsl::send_message(bar_, wsl::SBM_GETPOS, 0, 0));
}

void skin_static::lay_out() {
    if (laying_out_) return;  // resizing for the bar sends WM_SIZE
    laying_out_ = true;
    const wsl::font_spec font = wsl::dialog_font();
    const wsl::rect client = client_of(window_);
    // Without scrolling, the timer starts only when the text turns from fitting to taller, and
    // stops (with offset_ reset) only on the change back, so repeated layouts never restart it.
    if (!scrollable_) {
        if (bar_ != 0) drop_bar();
        text_height_ = renderer_.measure(font, document_, text_width()).cy;
        const bool taller = text_height_ > client.height();
        if (taller && !bouncing_) wsl::set_timer(window_, bounce_timer_id(), static_bounce_ms);
        if (!taller && bouncing_) {
            wsl::kill_timer(window_, bounce_timer_id());
            offset_ = 0;
        }
        bouncing_ = taller;
    } else {
        // Turning scrolling on stops any bounce first, since both drive offset_.
        if (bouncing_) {
            wsl::kill_timer(window_, bounce_timer_id());
            bouncing_ = false;
            offset_ = 0;
        }
        bool was_at_end = false;
        // Whether the bar was at its end is read before the text is measured again, so a bar at
        // its end keeps following a growing text.
        if (bar_ != 0) {
            wsl::scroll_info info;
            wsl::send_message(bar_, wsl::SBM_GETSCROLLINFO, 0, reinterpret_cast<wsl::lparam>(&info));
            was_at_end = info.pos >= info.max;
        }
        text_height_ = renderer_.measure(font, document_, text_width()).cy;
        if (text_height_ > client.height() && bar_ == 0) {
            make_bar();
            was_at_end = true;  // a new bar starts at the end of its empty range
            // Measured again because the new bar narrows the wrapping width, which can add lines.
            text_height_ = renderer_.measure(font, document_, text_width()).cy;
        } else if (bar_ != 0 && text_height_ <= client.height()) {
            drop_bar();
        }
        if (bar_ != 0) update_bar(was_at_end);
    }
    laying_out_ = false;
    // Every path repaints, even when nothing changed size.
    wsl::invalidate_rect(window_, nullptr, false);
}

void skin_static::on_paint() {
    wsl::paint_struct paint;
    wsl::dc* target = wsl::begin_paint(window_, paint);
    const wsl::rect client = client_of(window_);
    // With no drawing context or an empty client area, nothing is drawn, but end_paint still ends
    // the paint.
    if (target != nullptr && !client.empty()) {
        if (transform_) target->set_world_transform(*transform_);
        target->intersect_clip_rect(client);
        // The area starts at −offset_, so the text is drawn moved up by the scroll or bounce
        // shift.
        const wsl::rect area{0, -offset_, text_width(), client.height()};
        // Link areas are rebuilt on every paint, so link_at tests what was drawn last.
        links_.clear();
        if (opaque_) {
            wsl::bitmap buffer(client.width(), client.height());
            {
                wsl::dc context(buffer);
                context.fill_rect(client, colour_);
                context.select_font(wsl::dialog_font());
                renderer_.draw(context, document_, area, alignment(), rich_valign_top, &links_);
            }
            target->blit(client, buffer, {0, 0});
        } else {
            target->set_bk_mode(wsl::TRANSPARENT);
            target->select_font(wsl::dialog_font());
            renderer_.draw(*target, document_, area, alignment(), rich_valign_top, &links_);
        }
    }
    wsl::end_paint(window_, paint);
}

void skin_static::on_vscroll(std::uint32_t code) {
    wsl::scroll_info info;
    wsl::send_message(bar_, wsl::SBM_GETSCROLLINFO, 0, reinterpret_cast<wsl::lparam>(&info));
    // A line step is a tenth of the page, at least 1: a page of 100 steps by 10, a page of 5 by 1.
    // Codes not listed here return with nothing changed.
    const std::int64_t line = std::max<std::int64_t>(1, info.page / 10);
    std::int64_t pos = info.pos;
    switch (code) {
        case wsl::SB_LINEUP: pos -= line; break;
        case wsl::SB_LINEDOWN: pos += line; break;
        case wsl::SB_PAGEUP: pos -= info.page; break;
        case wsl::SB_PAGEDOWN: pos += info.page; break;
        // The bar's 32-bit track position, not the 16 bits that fit in wParam.
        case wsl::SB_THUMBPOSITION:
        case wsl::SB_THUMBTRACK: pos = info.track_pos; break;
        case wsl::SB_TOP: pos = 0; break;
        default: return;
    }
    // The sum is formed in 64 bits and clamped to the bar's range before it becomes offset_.
    pos = std::clamp<std::int64_t>(pos, info.min, info.max);
    wsl::send_message(bar_, wsl::SBM_SETPOS, static_cast<wsl::wparam>(pos), 1);
    offset_ = static_cast<int>(pos);
    wsl::invalidate_rect(window_, nullptr, false);
}

const rich_link_area* skin_static::link_at(wsl::point client) const {
    // Link areas are compared in the coordinates the text was drawn in, so a point is first mapped
    // back through the transform. The first area that contains it wins.
    const wsl::point at = transform_ ? untransformed(*transform_, client) : client;
    for (const rich_link_area& link : links_) {
        if (link.area.contains(at)) return &link;
    }
    return nullptr;
}

void skin_static::on_button_down(wsl::point at) {
    const rich_link_area* link = link_at(at);
    pressed_link_ = link != nullptr ? link->url : std::string();
}

void skin_static::on_button_up(wsl::point at) {
    // pressed_link_ is taken and cleared on every release, so a release with no matching press
    // opens nothing.
    const std::string pressed = std::move(pressed_link_);
    pressed_link_.clear();
    const rich_link_area* link = link_at(at);
    // A link opens only when the press and the release land on links with the same URL.
    if (link != nullptr && !pressed.empty() && link->url == pressed) open_rich_link(pressed, from_elsewhere_);
}

void skin_static::on_right_button_up() {
    const wsl::point cursor = wsl::get_cursor_pos();
    // Screen coordinates are cut to 16 bits each (x low, y high); negative values keep their
    // two's-complement low bits.
    const auto position = static_cast<wsl::lparam>((static_cast<std::uint32_t>(cursor.x) & 0xFFFF) |
                                                   ((static_cast<std::uint32_t>(cursor.y) & 0xFFFF) << 16));
    wsl::post_message(wsl::get_parent(window_), skin_context_message,
                      static_cast<wsl::wparam>(wsl::get_window_long(window_, wsl::GWLP_ID)), position);
}

void skin_static::on_bounce() {
    // The shift moves one pixel per tick and turns at each end. For example, text 200 high in a
    // client area 150 high walks offset_ from 0 to 50 and back.
    const int end = std::max(0, text_height_ - client_of(window_).height());
    offset_ += bounce_direction_;
    if (offset_ >= end) {
        offset_ = end;
        bounce_direction_ = -1;
    } else if (offset_ <= 0) {
        offset_ = 0;
        bounce_direction_ = 1;
    }
    wsl::invalidate_rect(window_, nullptr, false);
}

bool set_static_transform(wsl::hwnd window, const float* transform) {
    skin_static* control = skin_static::of(window);
    // A window without a record is left unchanged.
    if (control == nullptr) return false;
    control->set_transform(transform);
    return true;
}

wsl::lresult skin_static::proc(std::uint32_t message, wsl::wparam w, wsl::lparam l) {
    switch (message) {
        case wsl::WM_SETTEXT:
            wsl::call_window_proc(previous_, window_, message, w, l);  // kept for WM_GETTEXT
            // A null text counts as empty. The result is always 1, whatever the previous procedure
            // returned.
            set_text(l != 0 ? reinterpret_cast<const char*>(l) : "");
            return 1;
        case wsl::WM_SIZE: {
            const wsl::lresult result = wsl::call_window_proc(previous_, window_, message, w, l);
            // The previous procedure handles the new size first, then the text is wrapped to it
            // again.
            lay_out();
            return result;
        }
        case wsl::WM_PAINT: on_paint(); return 0;
        case wsl::WM_ERASEBKGND: return 1;
        // Every point counts as client area, so mouse messages reach this window.
        case wsl::WM_NCHITTEST: return wsl::HTCLIENT;
        case wsl::WM_VSCROLL:
            // Without a bar, scroll messages are ignored, since on_vscroll reads bar_.
            if (bar_ != 0) on_vscroll(wsl::low_word(w));
            return 0;
        case wsl::WM_LBUTTONDOWN: on_button_down(wsl::point_from_lparam(l)); return 0;
        case wsl::WM_LBUTTONUP: on_button_up(wsl::point_from_lparam(l)); return 0;
        case wsl::WM_RBUTTONUP:
            on_right_button_up();
            return wsl::call_window_proc(previous_, window_, message, w, l);
        case wsl::WM_TIMER:
            // The bounce timer's id is this record's address; any other timer goes to the previous
            // procedure.
            if (w == bounce_timer_id()) {
                on_bounce();
                return 0;
            }
            return wsl::call_window_proc(previous_, window_, message, w, l);
        case wsl::WM_DESTROY:
        case wsl::WM_NCDESTROY: {
            // The timer is killed before the registry ends the record, because nothing may touch
            // members after that call.
            if (bouncing_) wsl::kill_timer(window_, bounce_timer_id());
            return registry().end(window_, previous_, message, w, l);  // `this` ends here
        }
        default: return wsl::call_window_proc(previous_, window_, message, w, l);
    }
}

}  // namespace qor::ui
