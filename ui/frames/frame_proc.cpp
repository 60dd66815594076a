/*
 * The window procedure installed on skinned windows: each message looks up the window's record,
 * goes first to the caption handling when the record is captioned, then to the cases below that
 * paint from the rendered picture, size the non-client area, re-render on resizes, skin dialog
 * controls and colour them; the rest reaches the previous procedure. Destruction removes the
 * record and reinstalls the previous procedure.
 */
#include "ui/frames/frame_proc.h"

#include "platform/wsl/brush.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/system_metrics.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_class.h"
#include "platform/wsl/window_data.h"
#include "ui/frames/background_brush.h"
#include "ui/frames/child_skins.h"
#include "ui/frames/frame_map.h"
#include "ui/frames/frame_render.h"
#include "ui/menus/system_menu.h"

namespace qor::ui {
namespace {

wsl::lresult pass_on(const skin_frame& frame, std::uint32_t message, wsl::wparam w, wsl::lparam l) {
    return wsl::call_window_proc(frame.previous, frame.window, message, w, l);
}

// Turns the window rectangle of WM_NCCALCSIZE into the client rectangle, e.g. 0,0,200,150 with
// border 4 and caption 20 becomes 4,24,196,146, less any scroll-bar width; the clamps keep it from
// turning inside out on tiny windows.
void shrink_to_client(const skin_frame& frame, wsl::rect& r) {
    const frame_config& c = frame.config;
    r.left += c.border;
    r.right -= c.border;
    r.bottom -= c.border;
    r.top += c.border + c.caption;
    const std::uint32_t style = frame.style();
    if (style & wsl::WS_VSCROLL) r.right -= wsl::get_system_metrics(wsl::SM_CXVSCROLL);
    if (style & wsl::WS_HSCROLL) r.bottom -= wsl::get_system_metrics(wsl::SM_CYHSCROLL);
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
}

bool is_control_colour(std::uint32_t message) {
    switch (message) {
    case wsl::WM_CTLCOLOREDIT:
    case wsl::WM_CTLCOLORBTN:
    case wsl::WM_CTLCOLORDLG:
    case wsl::WM_CTLCOLORSCROLLBAR:
    case wsl::WM_CTLCOLORSTATIC:
    case wsl::WM_CTLCOLOR:
        return true;
    default:
        return false;
    }
}

// A read-only edit asks for its colours with WM_CTLCOLORSTATIC, so it is treated as editable text
// there.
bool is_read_only_edit(wsl::hwnd control) {
    return wsl::detail::class_key(wsl::get_class_name(control)) == "edit" &&
           (wsl::get_window_long(control, wsl::GWL_STYLE) & wsl::ES_READONLY) != 0;
}

// The colours of a control on the frame: transparent text over the
// background pattern, or the frame's colour behind editable text.
wsl::lresult control_colour(const skin_frame& frame, std::uint32_t message, wsl::wparam w,
                            wsl::lparam l) {
    // The previous procedure always sees the message; its answer is kept only for editable text.
    const wsl::lresult answer = pass_on(frame, message, w, l);
    wsl::dc* context = wsl::dc_from_wparam(w);
    const std::int32_t colour = frame.config.colour;
    const auto low_colour = static_cast<wsl::colour>(colour) & 0xFFFFFF;
    if (colour == no_frame_colour) {
        if (context) context->set_bk_mode(wsl::TRANSPARENT);
        return static_cast<wsl::lresult>(background_brush());
    }
    // Bit 24 marks opaque: with 0x1FFFFFF editable text gets a white background and other controls
    // the white brush; with 0xFFFFFF editable text keeps the previous procedure's colours and
    // other controls go transparent over the background brush.
    const bool opaque = (colour & 0x1000000) != 0;
    const bool editable = message == wsl::WM_CTLCOLOREDIT ||
                          (message == wsl::WM_CTLCOLORSTATIC &&
                           is_read_only_edit(static_cast<wsl::hwnd>(l)));
    if (editable) {
        if (opaque && context) context->set_bk_colour(low_colour);
        return answer;
    }
    if (context) context->set_bk_colour(low_colour);
    if (opaque) return static_cast<wsl::lresult>(wsl::get_stock_brush(wsl::WHITE_BRUSH));
    if (context) context->set_bk_mode(wsl::TRANSPARENT);
    return static_cast<wsl::lresult>(background_brush());
}

// Restores the previous procedure before it gets the message, then frees the record.
wsl::lresult unskin(wsl::hwnd window, std::uint32_t message, wsl::wparam w, wsl::lparam l) {
    // The record leaves the map and the previous procedure is reinstalled before it runs, so later
    // messages, WM_NCDESTROY included, go straight to it; the record is freed when this returns.
    std::unique_ptr<skin_frame> frame = program_frames().remove(window);
    forget_system_menu(window);
    wsl::set_window_proc(window, frame->previous);
    return wsl::call_window_proc(frame->previous, window, message, w, l);
}

}  // namespace

wsl::lresult skin_frame_proc(wsl::hwnd window, std::uint32_t message, wsl::wparam w, wsl::lparam l) {
    skin_frame* frame = program_frames().find(window);
    // A window without a record gets default handling.
    if (frame == nullptr) return wsl::def_window_proc(window, message, w, l);
    if (frame->config.captioned) {
        if (const auto answer = caption_message(*frame, message, w, l)) return *answer;
    }
    const frame_config& c = frame->config;
    switch (message) {
    case wsl::WM_PAINT:
        if (c.paint_client) {
            wsl::paint_struct paint;
            if (wsl::dc* context = wsl::begin_paint(window, paint)) paint_client(*frame, *context);
            // end_paint runs even when begin_paint gave no context.
            wsl::end_paint(window, paint);
            return 0;
        }
        break;
    case wsl::WM_ERASEBKGND:
        if (c.paint_client) {
            if (wsl::dc* context = wsl::dc_from_wparam(w)) paint_client(*frame, *context);
            // Returning 1 tells the system the background is erased.
            return 1;
        }
        break;
    case wsl::WM_NCCALCSIZE:
        // l points at a structure that starts with the proposed window rectangle; it is
        // overwritten with the client rectangle.
        if (c.custom_frame && l != 0) {
            shrink_to_client(*frame, *reinterpret_cast<wsl::rect*>(l));
            return 0;
        }
        break;
    case wsl::WM_NCPAINT:
        if (c.custom_frame) {
            // The previous procedure draws the scroll bars first; the picture is then copied
            // around them through the non-client clip.
            if (frame->style() & (wsl::WS_VSCROLL | wsl::WS_HSCROLL)) pass_on(*frame, message, w, l);
            paint_nonclient(*frame);
            return 0;
        }
        break;
    case wsl::WM_SIZE: {
        // The previous procedure may unskin the window, so the record is looked up again;
        // render_frame redraws only when the size changed.
        const wsl::lresult answer = pass_on(*frame, message, w, l);
        if (skin_frame* still = program_frames().find(window)) render_frame(*still, false);
        return answer;
    }
    case wsl::WM_WINDOWPOSCHANGING: {
        const wsl::lresult answer = pass_on(*frame, message, w, l);
        const auto* pos = reinterpret_cast<const wsl::window_pos*>(l);
        skin_frame* still = program_frames().find(window);
        // Only position changes that include a size change re-render.
        if (still && pos && !(pos->flags & wsl::SWP_NOSIZE)) render_frame(*still, false);
        return answer;
    }
    case wsl::WM_INITDIALOG:
    case wsl::WM_SHOWWINDOW: {
        // A dialog's controls exist from here on (the creation hook ran before).
        const wsl::lresult answer = pass_on(*frame, message, w, l);
        // WM_SHOWWINDOW with w zero is a hide and skins nothing.
        if (message == wsl::WM_INITDIALOG || w != 0) skin_children(window);
        return answer;
    }
    case wsl::WM_DRAWITEM:
        if (l != 0 && draw_item(*reinterpret_cast<const wsl::draw_item_struct*>(l))) return 1;
        break;
    case wsl::WM_DESTROY:
    case wsl::WM_NCDESTROY:
        return unskin(window, message, w, l);
    default:
        if (is_control_colour(message)) return control_colour(*frame, message, w, l);
        break;
    }
    return pass_on(*frame, message, w, l);
}

}  // namespace qor::ui
