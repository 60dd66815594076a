/*
 * Skins an existing vertical scroll bar window by subclassing it. skin creates a skin_scrollbar
 * record in a control_registry keyed by the window and routes the window's messages to proc. The
 * record holds a 32-bit range, page and position, plus a separate track position used while the
 * thumb is dragged. set_info and the SBM_ cases change these values, thumb_rect and part_at turn
 * them into geometry, and on_paint draws them from skin textures. The mouse handlers remember the
 * part pressed, send WM_VSCROLL codes to the parent through step and use two timers for arrow
 * repeat. stop ends a press, and WM_DESTROY and WM_NCDESTROY hand the window back through the
 * registry.
 */
#include "ui/widgets/scroll_bar.h"

#include <algorithm>
#include <memory>

#include "core/log.h"
#include "ui/widgets/control_registry.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/input.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/send.h"
#include "platform/wsl/timer.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_data.h"

namespace qor::ui {
namespace {

const mirn::log_category category{"skin"};

// A function-local static, so the registry is built on first use.
control_registry<skin_scrollbar>& registry() {
    static control_registry<skin_scrollbar> records;
    return records;
}

bool is_arrow(scroll_part part) { return part == scroll_part::up_arrow || part == scroll_part::down_arrow; }

}  // namespace

skin_scrollbar::skin_scrollbar(wsl::hwnd window, const skin_data& skin) : window_(window), skin_(skin) {}

skin_scrollbar* skin_scrollbar::of(wsl::hwnd window) { return registry().find(window); }

skin_scrollbar* skin_scrollbar::skin(wsl::hwnd window, const skin_data& skin) {
    mirn::log(category, "skining scrool");
    // A window that is already skinned gets its existing record, so a second call does not
    // subclass it again.
    if (skin_scrollbar* existing = of(window)) return existing;
    if (!wsl::is_window(window)) return nullptr;
    // The constructor is private, so the record is built here with new and handed to the registry,
    // which owns it.
    skin_scrollbar* record =
        registry().add(window, std::unique_ptr<skin_scrollbar>(new skin_scrollbar(window, skin)));
    // previous_ keeps the procedure the subclass replaced; proc passes messages it does not handle
    // on to it.
    record->previous_ = registry().subclass(window);
    wsl::invalidate_rect(window, nullptr, false);
    return record;
}

wsl::rect skin_scrollbar::client() const {
    wsl::rect r;
    wsl::get_client_rect(window_, r);
    return r;
}

int skin_scrollbar::track_length() const {
    const wsl::rect c = client();
    // Each arrow is a square as wide as the bar, one at each end, so the track is the height less
    // two widths. For example, 16 wide and 200 high gives 168.
    return std::max(0, c.height() - 2 * c.width());
}

int skin_scrollbar::clamp_pos(std::int64_t pos) const {
    // Uses max(min_, max_) as the upper bound so std::clamp always gets a valid range. Takes 64
    // bits so that a drag's sum is clamped before it is narrowed.
    return static_cast<int>(std::clamp<std::int64_t>(pos, min_, std::max(min_, max_)));
}

wsl::scroll_info skin_scrollbar::info() const {
    wsl::scroll_info info;
    info.mask = wsl::SIF_ALL;
    info.min = min_;
    info.max = max_;
    info.page = page_;
    info.pos = pos_;
    info.track_pos = track_pos_;
    return info;
}

void skin_scrollbar::set_info(const wsl::scroll_info& info, bool redraw) {
    if ((info.mask & wsl::SIF_RANGE) != 0) {
        min_ = info.min;
        // A maximum below the minimum is raised to it, so max_ stays at least min_.
        max_ = std::max(info.min, info.max);
    }
    if ((info.mask & wsl::SIF_PAGE) != 0) page_ = info.page;
    if ((info.mask & wsl::SIF_POS) != 0) pos_ = info.pos;
    // Clamps even when only the range changed, so an old position is pulled into a new range.
    pos_ = clamp_pos(pos_);
    // During a thumb drag, track_pos_ keeps the drag's value; otherwise it follows the position.
    if (part_ != scroll_part::thumb) track_pos_ = pos_;
    if (redraw) wsl::invalidate_rect(window_, nullptr, false);
}

// The position runs from the range's minimum to its maximum; the page only
// sizes the thumb (the text control keeps its offset in the position).
wsl::rect skin_scrollbar::thumb_rect() const {
    const wsl::rect c = client();
    const int track = track_length();
    // Without a range or a track the thumb is an empty rectangle, and on_paint skips it.
    if (max_ <= min_ || track <= 0) return {};
    // The page is added to the span, so the thumb takes page / (max - min + page) of the track.
    // For example, range 0..900, page 100 and track 168 give 168*100/1000 = 16.
    const std::int64_t span = static_cast<std::int64_t>(max_) - min_ + page_;
    // Kept at least scroll_thumb_minimum (12) pixels long, or the whole track when the track is
    // shorter than that.
    const int length = std::clamp<int>(static_cast<int>(track * static_cast<std::int64_t>(page_) / span),
                                       std::min(scroll_thumb_minimum, track), track);
    // While the thumb is dragged it is drawn at track_pos_, not pos_.
    const std::int32_t shown = part_ == scroll_part::thumb ? track_pos_ : pos_;
    // The top starts past the up arrow and moves over track - length pixels as the value goes from
    // min to max. Continuing the example at width 16 with position 450: 16 + 152*450/900 = 92.
    const int top = c.width() + static_cast<int>(static_cast<std::int64_t>(track - length) * (shown - min_) /
                                                 (static_cast<std::int64_t>(max_) - min_));
    return {0, top, c.width(), top + length};
}

scroll_part skin_scrollbar::part_at(wsl::point at) const {
    const wsl::rect c = client();
    if (!c.contains(at)) return scroll_part::none;
    // The first width of height is the up arrow and the last width the down arrow; the rest is
    // thumb or track.
    if (at.y < c.width()) return scroll_part::up_arrow;
    if (at.y >= c.height() - c.width()) return scroll_part::down_arrow;
    return thumb_rect().contains(at) ? scroll_part::thumb : scroll_part::track;
}

void skin_scrollbar::step(std::uint32_t code) {
    // Sends the code in the low word with a zero high word and lParam 0. A parent wanting a 32-bit
    // position reads it from the bar, for example through SBM_GETSCROLLINFO.
    wsl::send_message(wsl::get_parent(window_), wsl::WM_VSCROLL, wsl::make_wparam(static_cast<std::uint16_t>(code), 0),
                      0);
    wsl::invalidate_rect(window_, nullptr, false);
}

void skin_scrollbar::on_button_down(wsl::point at) {
    // The part pressed is remembered; later moves and the release are judged against it.
    part_ = part_at(at);
    if (part_ == scroll_part::none) return;
    pressed_ = true;
    // Capture keeps the mouse messages coming after the pointer leaves the bar.
    wsl::set_capture(window_);
    // An arrow starts the delay timer; repeats begin in on_timer once it fires.
    if (is_arrow(part_)) wsl::set_timer(window_, scroll_delay_timer, scroll_delay_ms);
    if (part_ == scroll_part::thumb) {
        // The drag is measured from this y and position. track_pos_ starts at pos_ so the thumb
        // does not jump.
        drag_from_y_ = at.y;
        drag_from_pos_ = pos_;
        track_pos_ = pos_;
    }
    wsl::invalidate_rect(window_, nullptr, false);
}

void skin_scrollbar::on_mouse_move(wsl::point at) {
    if (part_ == scroll_part::none) return;
    if (part_ != scroll_part::thumb) {
        // For an arrow or the track, pressed_ follows whether the pointer is still over that part.
        // This switches off the pressed look and the repeat steps while the pointer is outside.
        const bool over = part_at(at) == part_;
        if (over != pressed_) {
            pressed_ = over;
            wsl::invalidate_rect(window_, nullptr, false);
        }
        return;
    }
    // free is how far the thumb can travel; a thumb that fills the track cannot be dragged.
    const int free = track_length() - thumb_rect().height();
    if (free <= 0) return;
    // Scales pixels to position units. For example, free 152, range 0..900 and 38 pixels down give
    // 38*900/152 = 225.
    const std::int64_t moved = static_cast<std::int64_t>(at.y - drag_from_y_) * (static_cast<std::int64_t>(max_) - min_) / free;
    const int pos = clamp_pos(drag_from_pos_ + moved);
    // No message is sent when the drag rounds to the same position.
    if (pos == track_pos_) return;
    track_pos_ = pos;
    step(wsl::SB_THUMBTRACK);
}

void skin_scrollbar::on_button_up(wsl::point at) {
    // part_ is copied and the thumb rectangle taken before stop() clears part_, since thumb_rect
    // reads part_ too.
    const scroll_part part = part_;
    const bool over = part_at(at) == part;
    const wsl::rect thumb = thumb_rect();
    stop();
    // An arrow or track click steps only if the button is released over the part it went down on.
    if (is_arrow(part) && over) step(part == scroll_part::up_arrow ? wsl::SB_LINEUP : wsl::SB_LINEDOWN);
    // Releasing at or below the thumb's bottom pages down, otherwise up.
    if (part == scroll_part::track && over) step(thumb.bottom <= at.y ? wsl::SB_PAGEDOWN : wsl::SB_PAGEUP);
    if (part == scroll_part::thumb) {
        part_ = scroll_part::thumb;  // the track position stays what the drag left
        // The parent receives SB_THUMBPOSITION while track_pos_ still holds the dragged value.
        // Afterwards the state goes idle and track_pos_ follows pos_, which the parent may have
        // changed in answer.
        step(wsl::SB_THUMBPOSITION);
        part_ = scroll_part::none;
        track_pos_ = pos_;
    }
}

void skin_scrollbar::stop() {
    wsl::kill_timer(window_, scroll_delay_timer);
    wsl::kill_timer(window_, scroll_repeat_timer);
    // Capture is checked before part_ is cleared. If releasing it brings WM_CAPTURECHANGED, that
    // case finds part_ already none and does not stop again.
    const bool captured = wsl::get_capture() == window_;
    part_ = scroll_part::none;
    pressed_ = false;
    repeating_ = false;
    if (captured) wsl::release_capture();
    wsl::invalidate_rect(window_, nullptr, false);
}

void skin_scrollbar::on_timer(std::uintptr_t id) {
    if (id == scroll_delay_timer) {
        // The delay timer fires once: it is killed, and the repeat timer takes over if an arrow is
        // still the pressed part.
        wsl::kill_timer(window_, scroll_delay_timer);
        if (!is_arrow(part_)) return;
        repeating_ = true;
        wsl::set_timer(window_, scroll_repeat_timer, scroll_repeat_ms);
        return;
    }
    // A tick left in the queue from before the delay ran out steps nothing.
    if (id == scroll_repeat_timer && repeating_ && is_arrow(part_) && pressed_) {
        step(part_ == scroll_part::up_arrow ? wsl::SB_LINEUP : wsl::SB_LINEDOWN);
    }
}

void skin_scrollbar::paint_cell(wsl::dc& context, std::string_view texture, int cell, const wsl::rect& from_cell,
                                const wsl::rect& to) const {
    const std::optional<skin_texture> found = skin_.get_texture(texture);
    // A missing texture or an empty rectangle draws nothing, which also keeps the scale below from
    // dividing by a zero-width cell.
    if (!found || to.empty() || from_cell.empty()) return;
    const surface_ref& source = found->has_alpha() ? found->alpha : found->bitmap;
    // Cells lie step_x and step_y apart in the texture; from_cell picks the part of one cell to
    // copy.
    const double from_x = cell * found->step_x + from_cell.left;
    const double from_y = cell * found->step_y + from_cell.top;
    cairo_t* cr = context.cairo();
    // Saved and restored so that the clip and transform do not outlast this cell.
    cairo_save(cr);
    cairo_rectangle(cr, to.left, to.top, to.width(), to.height());
    cairo_clip(cr);
    cairo_translate(cr, to.left, to.top);
    // Scales the source part to fill the target. Padding repeats the edge pixels rather than
    // leaving see-through gaps at fractional edges.
    cairo_scale(cr, static_cast<double>(to.width()) / from_cell.width(),
                static_cast<double>(to.height()) / from_cell.height());
    cairo_set_source_surface(cr, source.get(), -from_x, -from_y);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
}

void skin_scrollbar::on_paint() {
    wsl::paint_struct paint;
    wsl::dc* target = wsl::begin_paint(window_, paint);
    const wsl::rect c = client();
    if (target != nullptr && !c.empty()) {
        // Drawn into an off-screen bitmap and copied in one blit, so the window does not show the
        // track before the arrows and thumb are on it.
        wsl::bitmap buffer(c.width(), c.height());
        {
            // The dc on the buffer ends with this block, before the buffer is copied out.
            wsl::dc context(buffer);
            const std::optional<skin_texture> bar = skin_.get_texture(scroll_bar_texture);
            const std::optional<skin_texture> thumb_texture = skin_.get_texture(scroll_thumb_texture);
            if (bar) {
                const wsl::rect cell{0, 0, bar->cell_width, bar->cell_height};
                const int side = c.width();
                const bool up = pressed_ && part_ == scroll_part::up_arrow;
                const bool down = pressed_ && part_ == scroll_part::down_arrow;
                // Cell 4, stretched over the whole client, is the track; the arrows are drawn over
                // its ends.
                paint_cell(context, scroll_bar_texture, 4, cell, c);
                // Arrow cells: 2 for up, 3 for up pressed, 0 for down and 1 for down pressed.
                paint_cell(context, scroll_bar_texture, up ? 3 : 2, cell, {0, 0, side, side});
                paint_cell(context, scroll_bar_texture, down ? 1 : 0, cell, {0, c.height() - side, side, c.height()});
            }
            const wsl::rect thumb = thumb_rect();
            if (thumb_texture && !thumb.empty()) {
                const int w = thumb_texture->cell_width, h = thumb_texture->cell_height;
                // Cell 1 while the thumb is pressed or dragged.
                const int cell = part_ == scroll_part::thumb ? 1 : 0;
                // The thumb is drawn in three slices: ends from scroll_thumb_cap rows of the cell
                // and a stretched middle. On a short thumb each end shrinks to half its height.
                const int cap = std::min(scroll_thumb_cap, thumb.height() / 2);
                paint_cell(context, scroll_thumb_texture, cell, {0, 0, w, scroll_thumb_cap},
                           {thumb.left, thumb.top, thumb.right, thumb.top + cap});
                paint_cell(context, scroll_thumb_texture, cell, {0, scroll_thumb_cap, w, h - scroll_thumb_cap},
                           {thumb.left, thumb.top + cap, thumb.right, thumb.bottom - cap});
                paint_cell(context, scroll_thumb_texture, cell, {0, h - scroll_thumb_cap, w, h},
                           {thumb.left, thumb.bottom - cap, thumb.right, thumb.bottom});
            }
        }
        target->blit(c, buffer, {0, 0});
    }
    // end_paint runs even when nothing was drawn, pairing the begin_paint above.
    wsl::end_paint(window_, paint);
}

wsl::lresult skin_scrollbar::proc(std::uint32_t message, wsl::wparam w, wsl::lparam l) {
    switch (message) {
        case wsl::SBM_SETPOS: {
            const std::int32_t old = pos_;
            // wParam is the new position and a nonzero lParam redraws; answers the old position.
            set_info({wsl::SIF_POS, 0, 0, 0, static_cast<std::int32_t>(w), 0}, l != 0);
            return old;
        }
        case wsl::SBM_GETPOS: return pos_;
        case wsl::SBM_SETRANGE:
        case wsl::SBM_SETRANGEREDRAW: {
            // Both set the range from wParam and lParam and answer the old position; only
            // SBM_SETRANGEREDRAW repaints.
            const std::int32_t old = pos_;
            set_info({wsl::SIF_RANGE, static_cast<std::int32_t>(w), static_cast<std::int32_t>(l), 0, 0, 0},
                     message == wsl::SBM_SETRANGEREDRAW);
            return old;
        }
        case wsl::SBM_GETRANGE:
            // wParam and lParam point to the slots for min and max; null ones are skipped.
            if (w != 0) *reinterpret_cast<std::int32_t*>(w) = min_;
            if (l != 0) *reinterpret_cast<std::int32_t*>(l) = max_;
            return 0;
        case wsl::SBM_SETSCROLLINFO:
            // lParam points to a scroll_info whose mask picks the fields to set, and wParam is the
            // redraw flag. Answers the resulting position.
            if (l != 0) set_info(*reinterpret_cast<const wsl::scroll_info*>(l), w != 0);
            return pos_;
        case wsl::SBM_GETSCROLLINFO:
            if (l == 0) return 0;
            *reinterpret_cast<wsl::scroll_info*>(l) = info();
            return 1;
        case wsl::WM_PAINT: on_paint(); return 0;
        // Erasing is skipped; on_paint covers the whole client.
        case wsl::WM_ERASEBKGND: return 1;
        case wsl::WM_NCHITTEST: {
            wsl::point at = wsl::point_from_lparam(l);
            wsl::screen_to_client(window_, at);
            // Points outside the client report HTTRANSPARENT so that the hit goes to the window
            // beneath.
            return client().contains(at) ? wsl::HTCLIENT : wsl::HTTRANSPARENT;
        }
        case wsl::WM_LBUTTONDOWN: on_button_down(wsl::point_from_lparam(l)); return 0;
        case wsl::WM_MOUSEMOVE: on_mouse_move(wsl::point_from_lparam(l)); return 0;
        case wsl::WM_LBUTTONUP: on_button_up(wsl::point_from_lparam(l)); return 0;
        case wsl::WM_CAPTURECHANGED:
            // Losing capture to another window during a press ends the press like a release, but
            // without a step.
            if (static_cast<wsl::hwnd>(l) != window_ && part_ != scroll_part::none) stop();
            return 0;
        case wsl::WM_TIMER: on_timer(w); return 0;
        case wsl::WM_DESTROY:
        case wsl::WM_NCDESTROY: {
            // Timers are killed before the registry ends the record.
            wsl::kill_timer(window_, scroll_delay_timer);
            wsl::kill_timer(window_, scroll_repeat_timer);
            return registry().end(window_, previous_, message, w, l);  // `this` ends here
        }
        default: return wsl::call_window_proc(previous_, window_, message, w, l);
    }
}

}  // namespace qor::ui
