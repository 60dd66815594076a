/*
 * Attaches skin records to windows and keeps them current. skin_window adds a record to the
 * program map, subclasses the window with skin_frame_proc, applies the configure rules to the
 * window's measured facts, resizes the window when the rules ask, and renders the picture; the
 * dialog and child helpers call it only for windows not yet skinned. The setters change a record
 * and re-render or repaint it.
 */
#include "ui/frames/skin_frame.h"

#include <atomic>

#include "platform/wsl/constants.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/system_metrics.h"
#include "platform/wsl/thread.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_call.h"
#include "platform/wsl/window_class.h"
#include "platform/wsl/window_data.h"
#include "ui/frames/child_skins.h"
#include "ui/frames/frame_map.h"
#include "ui/frames/frame_proc.h"
#include "ui/frames/frame_render.h"

namespace qor::ui {
namespace {

// Read only by skin_dialog; windows skinned through other calls ignore it.
std::atomic<bool> g_skinning_enabled{true};

bool is_dialog_class(wsl::hwnd window) {
    return wsl::detail::class_key(wsl::get_class_name(window)) == "#32770";
}

frame_window_facts facts_of(wsl::hwnd window) {
    frame_window_facts facts;
    const auto style = static_cast<std::uint32_t>(wsl::get_window_long(window, wsl::GWL_STYLE));
    const auto ex = static_cast<std::uint32_t>(wsl::get_window_long(window, wsl::GWL_EXSTYLE));
    facts.dialog_frame = (style & wsl::WS_DLGFRAME) != 0 || is_dialog_class(window);
    facts.client_edge = (ex & wsl::WS_EX_CLIENTEDGE) != 0;
    wsl::rect bounds;
    wsl::get_window_rect(window, bounds);
    wsl::point origin{0, 0};
    wsl::client_to_screen(window, origin);
    // Example: window left 100 and client origin x 104 give border 4; top 50 and client origin y
    // 78 then give caption 24.
    facts.measured_border = origin.x - bounds.left;
    facts.measured_caption = origin.y - bounds.top - facts.measured_border;
    return facts;
}

// Resizes the window so that its client area keeps its size (and, for a
// child that can, its place) under the new border and caption.
void resize_for_frame(const skin_frame& frame) {
    const wsl::hwnd window = frame.window;
    wsl::rect client;
    wsl::get_client_rect(window, client);
    wsl::point origin{0, 0};
    wsl::client_to_screen(window, origin);
    const auto style = static_cast<std::uint32_t>(wsl::get_window_long(window, wsl::GWL_STYLE));
    // The client rectangle excludes scroll bars, so they are added back before the frame: a 200 by
    // 100 client with border 4 and caption 20 becomes 208 by 128.
    if (style & wsl::WS_VSCROLL) client.right += wsl::get_system_metrics(wsl::SM_CXVSCROLL);
    if (style & wsl::WS_HSCROLL) client.bottom += wsl::get_system_metrics(wsl::SM_CYHSCROLL);
    const int b = frame.config.border, c = frame.config.caption;
    const int width = client.width() + 2 * b, height = client.height() + 2 * b + c;
    const wsl::hwnd parent = wsl::get_parent(window);
    // The new top-left keeps the client origin where it was; for a child it is turned into parent
    // coordinates.
    wsl::point top_left{origin.x - b, origin.y - b - c};
    if (parent != 0) wsl::screen_to_client(parent, top_left);
    // Windows without a parent or WS_CHILD, dialog-class windows and positions that would fall
    // left of or above the parent's client origin keep their place and only change size.
    const bool keep_position = parent == 0 || (style & wsl::WS_CHILD) == 0 ||
                               is_dialog_class(window) || top_left.x < 0 || top_left.y < 0;
    // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE so the new border and caption take
    // effect.
    std::uint32_t flags = wsl::SWP_NOZORDER | wsl::SWP_NOACTIVATE | wsl::SWP_FRAMECHANGED;
    if (keep_position) flags |= wsl::SWP_NOMOVE;
    wsl::set_window_pos(window, 0, top_left.x, top_left.y, width, height, flags);
}

void become_captioned(skin_frame& frame) {
    frame.caption = wsl::detail::stored_text(frame.window);
    frame.buttons = default_title_buttons(frame.style());
    skin_children(frame.window);
}

}  // namespace

title_geometry skin_frame::geometry() const {
    const auto ex = static_cast<std::uint32_t>(wsl::get_window_long(window, wsl::GWL_EXSTYLE));
    // Uses the cached window rectangle, so it is only current after render_frame.
    return {window_rect.width(), config.border, config.caption, (ex & wsl::WS_EX_TOOLWINDOW) != 0};
}

wsl::rect skin_frame::current_window_rect() const {
    wsl::rect r;
    wsl::get_window_rect(window, r);
    return r;
}

wsl::rect skin_frame::current_client_rect() const { return client_rect_on_screen(window); }

std::uint32_t skin_frame::style() const {
    return static_cast<std::uint32_t>(wsl::get_window_long(window, wsl::GWL_STYLE));
}

skin_frame* find_skin_frame(wsl::hwnd window) { return program_frames().find(window); }

skin_frame* skin_window(wsl::hwnd window, const std::string& frame_name, unsigned flags,
                        int border, int caption, std::string* error) {
    // On failure the reason comes from the platform's last error, stored only when the caller
    // passed somewhere to put it.
    if (!wsl::detail::owned_by_caller(window, "skin_window")) {
        if (error) *error = wsl::last_error();
        return nullptr;
    }
    skin_frame* frame = program_frames().find(window);
    const bool created = frame == nullptr;
    if (created) {
        auto record = std::make_unique<skin_frame>();
        record->window = window;
        // A new record starts white for the dialog class and without colour otherwise.
        record->config.colour = is_dialog_class(window) ? white_frame_colour : no_frame_colour;
        // The record is in the map before the procedure is swapped, so the first message to
        // skin_frame_proc finds it; the old procedure is saved for pass_on and unskin.
        frame = program_frames().add(std::move(record));
        frame->previous = wsl::set_window_proc(
            window, [](wsl::hwnd h, std::uint32_t m, wsl::wparam w, wsl::lparam l) {
                return skin_frame_proc(h, m, w, l);
            });
    }
    const configured_frame configured =
        configure_frame(frame->config, {frame_name, flags, border, caption}, facts_of(window));
    frame->config = configured.config;
    if (configured.resize) resize_for_frame(*frame);
    // Caption text, title buttons and child skins are set up only when the record is new.
    if (created && frame->config.captioned) become_captioned(*frame);
    render_frame(*frame, true);
    if (created) wsl::redraw_window(window, nullptr, wsl::RDW_INVALIDATE | wsl::RDW_ERASE | wsl::RDW_FRAME);
    return frame;
}

skin_frame* get_or_skin_frame(wsl::hwnd window, const std::string& frame_name, int border,
                              int caption) {
    // An existing record comes back unchanged, whatever name and sizes are asked for.
    if (skin_frame* frame = find_skin_frame(window)) return frame;
    return skin_window(window, frame_name, frame_automatic, border, caption);
}

skin_frame* skin_dialog(wsl::hwnd window) {
    if (skin_frame* frame = find_skin_frame(window)) return frame;
    // Disabling stops only new dialog skins; an already skinned dialog is still returned.
    if (!g_skinning_enabled) return nullptr;
    // The empty name and -1 sizes leave the frame to the configure rules.
    skin_frame* frame = get_or_skin_frame(window, "", -1, -1);
    skin_children(window);
    return frame;
}

void skin_children(wsl::hwnd window) {
    // Edit fields get a frame here; buttons and static texts the skins
    // that their control layers registered.
    for (const wsl::hwnd child : wsl::child_windows(window)) {
        if (wsl::detail::class_key(wsl::get_class_name(child)) == "edit") {
            get_or_skin_frame(child, "", -1, -1);
        } else {
            skin_child(child);
        }
    }
}

void set_skinning_enabled(bool enabled) { g_skinning_enabled = enabled; }
bool skinning_enabled() { return g_skinning_enabled; }

bool set_frame_view(wsl::hwnd window, int state_index, const std::string& frame_name) {
    skin_frame* frame = find_skin_frame(window);
    // Only captioned records have view states.
    if (frame == nullptr || !frame->config.captioned) return false;
    frame->state_index = state_index;
    frame->config.frame_name = frame_name;
    render_frame(*frame, true);
    wsl::invalidate_rect(window, nullptr, true);
    repaint_nonclient(*frame);
    return true;
}

bool set_frame_colour(wsl::hwnd window, std::int32_t colour) {
    skin_frame* frame = find_skin_frame(window);
    if (frame == nullptr) return false;
    // The colour is read when controls ask for theirs, so the picture is not re-rendered.
    frame->config.colour = colour;
    wsl::invalidate_rect(window, nullptr, true);
    return true;
}

bool repaint_frame(wsl::hwnd window) {
    skin_frame* frame = find_skin_frame(window);
    if (frame == nullptr) return false;
    render_frame(*frame, true);
    wsl::invalidate_rect(window, nullptr, true);
    repaint_nonclient(*frame);
    return true;
}

bool update_title_button(wsl::hwnd window, int index, int glyph, std::string_view tip_key) {
    skin_frame* frame = find_skin_frame(window);
    if (frame == nullptr || index < 0 || index >= static_cast<int>(frame->buttons.size()))
        return false;
    title_button& button = frame->buttons[static_cast<std::size_t>(index)];
    // A zero glyph or empty tip key keeps the current value; only this button is redrawn.
    if (glyph != 0) button.glyph = glyph;
    if (!tip_key.empty()) button.tip_key = std::string(tip_key);
    draw_title_button(*frame, index);
    return true;
}

}  // namespace qor::ui
