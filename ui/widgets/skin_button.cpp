/*
 * Turns standard button windows into owner-drawn skinned ones. skin_button_control records the
 * button's kind, text, image and check, switches its type to BS_OWNERDRAW, subclasses it with
 * skin_button_proc and grows it. Records live in a mutex-guarded map keyed by window.
 * skin_button_proc updates them from focus, text, check, mouse, key and timer messages, and
 * draw_skin_button paints from them over a copy of the parent frame's picture. Automatic check
 * boxes and radio buttons are toggled here, and the record is removed and the old procedure
 * restored on WM_DESTROY or WM_NCDESTROY.
 */
#include "ui/widgets/skin_button.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/wsl/bitmap.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/focus.h"
#include "platform/wsl/font.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/input.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/post.h"
#include "platform/wsl/send.h"
#include "platform/wsl/timer.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_call.h"
#include "platform/wsl/window_data.h"
#include "platform/wsl/window_show.h"
#include "ui/frames/child_skins.h"
#include "ui/frames/skin_frame.h"
#include "ui/frames/tooltip.h"
#include "ui/skin/skin_data.h"
#include "ui/widgets/button_control.h"
#include "ui/widgets/markup_text.h"

namespace qor::ui {
namespace {

// Side in pixels of the check or radio box.
constexpr int box_side = 13;
// Space between the box and the text.
constexpr int box_gap = 5;
// Pixels the window grows on each side when skinned.
constexpr int grow = 3;
// The tooltip appears this many pixels below the cursor.
constexpr int tip_below_cursor = 20;

// Owns the records by window under one mutex. find returns a raw pointer that stays valid until
// remove takes the record out.
class button_map {
public:
    skin_button* find(wsl::hwnd window) {
        std::lock_guard guard(lock_);
        const auto found = buttons_.find(window);
        return found == buttons_.end() ? nullptr : found->second.get();
    }
    skin_button* add(std::unique_ptr<skin_button> button) {
        std::lock_guard guard(lock_);
        skin_button* raw = button.get();
        // A second record for the same window replaces the first, which is destroyed.
        buttons_[button->window] = std::move(button);
        return raw;
    }
    std::unique_ptr<skin_button> remove(wsl::hwnd window) {
        std::lock_guard guard(lock_);
        const auto found = buttons_.find(window);
        if (found == buttons_.end()) return nullptr;
        std::unique_ptr<skin_button> out = std::move(found->second);
        buttons_.erase(found);
        return out;
    }

private:
    std::mutex lock_;  // guards buttons_
    std::map<wsl::hwnd, std::unique_ptr<skin_button>> buttons_;
};

// Built on the heap on first use and reached only through this function.
button_map& buttons() {
    static auto* instance = new button_map;
    return *instance;
}

std::uint32_t style_of(wsl::hwnd window) {
    return static_cast<std::uint32_t>(wsl::get_window_long(window, wsl::GWL_STYLE));
}

void repaint(const skin_button& button) { wsl::invalidate_rect(button.window, nullptr, false); }

// Keeps a set image centred in the client; it is called again when the window moves or is resized.
void centre_image(skin_button& button) {
    if (!button.image.bitmap) return;
    wsl::rect client;
    wsl::get_client_rect(button.window, client);
    button.image.at = centred_image({client.width(), client.height()}, button.image.cell);
}

void set_whole_image(skin_button& button, const wsl::bitmap* picture) {
    if (picture == nullptr || picture->empty()) return;
    // Takes its own reference on the picture's surface. The source corner at 0,0 and the cell at
    // the picture's size make the whole picture one cell. A null or empty picture leaves the image
    // as it was.
    button.image.bitmap = surface_ref(cairo_surface_reference(picture->surface()));
    button.image.source = {};
    button.image.cell = {picture->width(), picture->height()};
    centre_image(button);
}

// The text area and alignment of step 4: check boxes and radio buttons
// leave room for their box, on the right with BS_LEFTTEXT.
void lay_out_text(skin_button& button, const wsl::rect& client) {
    // Starts as the whole client plus 5 pixels right and below, centred; push buttons keep this.
    button.text_area = {0, 0, client.width() + 5, client.height() + 5};
    button.text_align = wsl::DT_CENTER;
    if (button.kind == button_kind::push_button) return;
    // Group boxes reserve only the gap; check boxes and radio buttons reserve box_side + box_gap =
    // 18 pixels.
    const int room = (button.kind == button_kind::group_box ? 0 : box_side) + box_gap;
    if (button.original_style & wsl::BS_LEFTTEXT) {
        button.text_area.right -= room;
        button.text_align = wsl::DT_RIGHT;
        button.box_right = true;
    } else {
        button.text_area.left += room;
        button.text_align = wsl::DT_LEFT;
    }
}

bool cursor_inside(const skin_button& button) {
    // Tests the cursor's screen position against the window rectangle, then against the window
    // region if one is set, in window-relative points.
    wsl::point cursor = wsl::get_cursor_pos();
    wsl::rect r;
    if (!wsl::get_window_rect(button.window, r) || !r.contains(cursor)) return false;
    const std::optional<wsl::region> shape = wsl::get_window_rgn(button.window);
    return !shape || shape->contains({cursor.x - r.left, cursor.y - r.top});
}

void stop_hovering(skin_button& button) {
    // Ends the hover: kills the timer and hides the tip. Push buttons repaint to drop their hover
    // look.
    wsl::kill_timer(button.window, button_hover_timer);
    button.hovering = false;
    hide_tooltip();
    if (button.kind == button_kind::push_button) repaint(button);
}

// The automatic radio buttons of the button's group: from the group's first
// control (WS_GROUP) to the next group.
std::vector<wsl::hwnd> radio_group(wsl::hwnd window) {
    std::vector<wsl::hwnd> group;
    bool found = false;
    // Walks the parent's children in order. A WS_GROUP child starts a new group, which discards
    // what was gathered, unless the button was already found; then it ends the walk.
    for (const wsl::hwnd sibling : wsl::child_windows(wsl::get_parent(window))) {
        if (style_of(sibling) & wsl::WS_GROUP) {
            if (found) break;
            group.clear();
        }
        if (sibling == window) found = true;
        const skin_button* other = find_skin_button(sibling);
        // Only skinned automatic radio buttons are gathered.
        if (other && other->kind == button_kind::radio_button && other->automatic)
            group.push_back(sibling);
    }
    return group;
}

// An automatic button's check after a click.
void toggle(skin_button& button) {
    // A button that is not automatic keeps its check unchanged here.
    if (!button.automatic) return;
    if (button.kind == button_kind::check_box) {
        button.checked = !button.checked;
        repaint(button);
    } else if (button.kind == button_kind::radio_button) {
        // Checks the clicked radio button and clears the rest of its group, repainting only those
        // that change.
        for (const wsl::hwnd member : radio_group(button.window)) {
            skin_button* other = find_skin_button(member);
            if (other == nullptr) continue;
            const bool checked = member == button.window;
            if (other->checked != checked) {
                other->checked = checked;
                repaint(*other);
            }
        }
    }
}

bool released_inside(const skin_button& button, wsl::lparam l) {
    wsl::rect client;
    wsl::get_client_rect(button.window, client);
    // The release point is in client coordinates.
    return client.contains(wsl::point_from_lparam(l));
}

wsl::lresult end_button(wsl::hwnd window, std::uint32_t message, wsl::wparam w, wsl::lparam l) {
    // The record is removed first, then the hover timer is killed, the old procedure restored and
    // the message passed on. The record is freed when this function returns.
    std::unique_ptr<skin_button> button = buttons().remove(window);
    wsl::kill_timer(window, button_hover_timer);
    wsl::set_window_proc(window, button->previous);
    return wsl::call_window_proc(button->previous, window, message, w, l);
}

void on_hover_tick(skin_button& button) {
    // Each tick counts while the cursor stays inside. The tip shows once, on tick
    // button_tip_ticks, if a tip key is set; a tick with the cursor outside ends the hover.
    if (button.hovering && cursor_inside(button)) {
        if (++button.hover_ticks == button_tip_ticks && !button.tip_key.empty()) {
            const wsl::point cursor = wsl::get_cursor_pos();
            show_tooltip(button.tip_key, {cursor.x, cursor.y + tip_below_cursor});
        }
        return;
    }
    stop_hovering(button);
}

wsl::lresult skin_button_proc(wsl::hwnd window, std::uint32_t message, wsl::wparam w,
                              wsl::lparam l) {
    skin_button* button = buttons().find(window);
    // A window without a record answers 0.
    if (button == nullptr) return 0;
    const auto pass = [&] { return wsl::call_window_proc(button->previous, window, message, w, l); };
    switch (message) {
    case wsl::WM_SETFOCUS:
        button->focused = true;
        repaint(*button);
        return pass();
    case wsl::WM_KILLFOCUS:
        button->focused = false;
        stop_hovering(*button);
        return pass();
    case wsl::WM_SETTEXT: {
        // A null lParam counts as empty text; button_texts_of parses the text into the texts the
        // states draw.
        const std::string text = l != 0 ? reinterpret_cast<const char*>(l) : "";
        button->texts = button_texts_of(text, button->kind == button_kind::push_button);
        wsl::def_window_proc(window, message, w, l);  // keeps the text for get_window_text
        repaint(*button);
        return 1;
    }
    case wsl::WM_ERASEBKGND:
        return 1;
    case wsl::WM_WINDOWPOSCHANGING:
    case wsl::WM_WINDOWPOSCHANGED: {
        // Passes the message first so the window has its new size, then looks the record up again
        // in case the passed call ended it.
        const wsl::lresult answer = pass();
        if (skin_button* still = buttons().find(window)) centre_image(*still);
        return answer;
    }
    case wsl::BM_GETCHECK:
        return button->checked ? 1 : 0;
    case wsl::BM_SETCHECK:
        button->checked = w != 0;
        repaint(*button);
        return 0;
    case wsl::BM_SETIMAGE:
        // Only bitmap images are taken over; the message still goes to the old procedure.
        if (w == wsl::IMAGE_BITMAP) set_whole_image(*button, reinterpret_cast<const wsl::bitmap*>(l));
        return pass();
    case wsl::WM_MOUSEMOVE: {
        // Disabled buttons do not start hovering.
        if (!wsl::is_window_enabled(window)) return pass();
        const wsl::lresult answer = pass();
        // Hovering starts on the first move inside. The timer's ticks then count towards the tip
        // and end the hover when the cursor leaves.
        if (!button->hovering && cursor_inside(*button)) {
            button->hovering = true;
            button->hover_ticks = 0;
            if (button->kind == button_kind::push_button) repaint(*button);
            wsl::set_timer(window, button_hover_timer, button_hover_period_ms);
        }
        return answer;
    }
    case wsl::WM_TIMER:
        if (w != button_hover_timer) return pass();
        on_hover_tick(*button);
        return 0;
    case wsl::WM_LBUTTONDOWN:
    case wsl::WM_LBUTTONDBLCLK:
        button->pressed = true;
        hide_tooltip();
        return pass();
    case wsl::WM_LBUTTONUP:
        // A click toggles only if this window holds capture and the release lands inside the
        // client.
        if (button->pressed && wsl::get_capture() == window && released_inside(*button, l))
            toggle(*button);
        button->pressed = false;
        hide_tooltip();
        return pass();
    case wsl::WM_KEYDOWN:
        // A Space press and release toggle like a click; the key-up toggles only after a Space
        // key-down set pressed.
        if (w == wsl::VK_SPACE) button->pressed = true;
        return pass();
    case wsl::WM_KEYUP:
        if (w == wsl::VK_SPACE && button->pressed) toggle(*button);
        if (w == wsl::VK_SPACE) button->pressed = false;
        return pass();
    case wsl::WM_RBUTTONUP: {
        hide_tooltip();
        const wsl::point cursor = wsl::get_cursor_pos();
        // Posts to the parent with the control id in wParam and the cursor position in lParam,
        // packed as two 16-bit words with x low and y high.
        wsl::post_message(wsl::get_parent(window), button_right_click_message,
                          static_cast<wsl::wparam>(wsl::get_window_long(window, wsl::GWLP_ID)),
                          static_cast<wsl::lparam>(wsl::make_wparam(
                              static_cast<std::uint16_t>(cursor.x), static_cast<std::uint16_t>(cursor.y))));
        return pass();
    }
    case wsl::WM_DESTROY:
    case wsl::WM_NCDESTROY:
        return end_button(window, message, w, l);
    default:
        return pass();
    }
}

// What the parent's skinned picture shows under the button.
void copy_background(const skin_button& button, wsl::dc& context, const wsl::rect& area) {
    // Copies the part of the parent frame's picture under the button, offset by the button's
    // position within the parent, so the skinned background shows through.
    const skin_frame* parent = find_skin_frame(wsl::get_parent(button.window));
    if (parent == nullptr || parent->picture.empty()) return;
    wsl::rect mine, theirs;
    if (!wsl::get_window_rect(button.window, mine) || !wsl::get_window_rect(parent->window, theirs))
        return;
    context.blit(area, parent->picture, {mine.left - theirs.left, mine.top - theirs.top});
}

void draw_image(const skin_button& button, wsl::dc& context, int state) {
    const button_image& image = button.image;
    // The pressed state shifts the image down and right by pressed_shift pixels.
    const int shift = state == button_state_index::pressed ? button.pressed_shift : 0;
    const int x = image.at.x + shift, y = image.at.y + shift;
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    cairo_rectangle(cr, x, y, image.cell.cx, image.cell.cy);
    cairo_clip(cr);
    // The source is offset by image.source, so the clip shows one cell of a texture strip.
    cairo_set_source_surface(cr, image.bitmap.get(), x - image.source.x, y - image.source.y);
    cairo_paint(cr);
    cairo_restore(cr);
}

void draw_text(const skin_button& button, wsl::dc& context, int state, std::uint32_t valign) {
    context.select_font(wsl::dialog_font());
    context.set_bk_mode(wsl::TRANSPARENT);
    paint_markup(context, button.texts.of(state), button.text_area,
                 button.text_align | valign | wsl::DT_SINGLELINE);
}

void draw_box(const skin_button& button, wsl::dc& context, const wsl::rect& area) {
    // The box is centred vertically. With box_right it sits box_gap right of the text area,
    // otherwise at the left edge.
    const int top = area.top + (area.height() - box_side) / 2;
    const int left = button.box_right ? button.text_area.right + box_gap : area.left;
    const wsl::rect box{left, top, left + box_side, top + box_side};
    context.fill_rect(box, wsl::rgb(255, 255, 255));
    context.frame_rect(box, wsl::rgb(64, 64, 64));
    if (!button.checked) return;
    // The check mark is a square inset 3 pixels, so 7x7 inside a 13-pixel box.
    const wsl::rect mark{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
    context.fill_rect(mark, wsl::rgb(32, 32, 32));
}

void draw_focus(const skin_button& button, wsl::dc& context) {
    // A dotted focus rectangle: one pixel every 2 along the edges of the text area, widened by 2
    // on each side.
    wsl::rect r = button.text_area;
    r.left -= 2;
    r.right += 2;
    for (int x = r.left; x < r.right; x += 2) {
        context.fill_rect({x, r.top, x + 1, r.top + 1}, 0);
        context.fill_rect({x, r.bottom - 1, x + 1, r.bottom}, 0);
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        context.fill_rect({r.left, y, r.left + 1, y + 1}, 0);
        context.fill_rect({r.right - 1, y, r.right, y + 1}, 0);
    }
}

}  // namespace

skin_button* find_skin_button(wsl::hwnd window) { return buttons().find(window); }

skin_button* skin_button_control(wsl::hwnd window) {
    if (skin_button* existing = buttons().find(window)) return existing;
    if (!wsl::is_window(window)) return nullptr;
    const std::uint32_t style = style_of(window);
    // Icon and bitmap-style buttons are not skinned and give null.
    if (style & (wsl::BS_ICON | wsl::BS_BITMAP)) return nullptr;
    auto record = std::make_unique<skin_button>();
    record->window = window;
    record->original_style = style;
    record->kind = button_kind_of(style);
    record->automatic = button_is_automatic(style);
    record->focused = wsl::get_focus() == window;
    wsl::rect client;
    wsl::get_client_rect(window, client);
    lay_out_text(*record, client);
    record->texts = button_texts_of(wsl::get_window_text(window),
                                    record->kind == button_kind::push_button);
    // Picks up a bitmap that was already set, through BM_GETIMAGE.
    set_whole_image(*record, reinterpret_cast<const wsl::bitmap*>(
                                 wsl::send_message(window, wsl::BM_GETIMAGE, wsl::IMAGE_BITMAP, 0)));
    // The check is read while the original procedure still handles the message.
    record->checked = wsl::send_message(window, wsl::BM_GETCHECK, 0, 0) != 0;
    // Replaces the type bits with BS_OWNERDRAW. The kind and automatic flag were taken from the
    // original style just above.
    wsl::set_window_long(window, wsl::GWL_STYLE,
                         static_cast<std::intptr_t>((style & ~wsl::BS_TYPEMASK) | wsl::BS_OWNERDRAW));
    skin_button* button = buttons().add(std::move(record));
    // Subclassed only after the record is in the map, where skin_button_proc looks it up.
    button->previous = wsl::set_window_proc(window, skin_button_proc);
    // Grown by 3 pixels on every side, keeping its centre.
    wsl::rect outer;
    wsl::get_window_rect(window, outer);
    wsl::point top_left = outer.top_left();
    // set_window_pos takes parent client coordinates, so the screen corner is converted. For
    // example, a 75x23 button at (10,10) becomes 81x29 at (7,7).
    if (const wsl::hwnd parent = wsl::get_parent(window)) wsl::screen_to_client(parent, top_left);
    wsl::set_window_pos(window, 0, top_left.x - grow, top_left.y - grow, outer.width() + 2 * grow,
                        outer.height() + 2 * grow, wsl::SWP_NOZORDER | wsl::SWP_NOACTIVATE);
    centre_image(*button);
    repaint(*button);
    return button;
}

bool set_button_frame(wsl::hwnd window, const std::string& frame_name) {
    skin_button* button = find_skin_button(window);
    if (button == nullptr) return false;
    // Names the skin frame a push button draws with; an unskinned window gives false.
    button->frame_name = frame_name;
    repaint(*button);
    return true;
}

bool set_button_image(wsl::hwnd window, int number, int cell) {
    skin_button* button = find_skin_button(window);
    if (button == nullptr) return false;
    const std::optional<skin_texture> texture = program_skin().get_texture(number);
    if (!texture || !texture->bitmap) return false;
    button->image.bitmap = texture->has_alpha() ? texture->alpha : texture->bitmap;
    // Takes one cell of skin texture number, using the alpha surface when the texture has one. For
    // example, cell 2 with step_x 20 starts at x 40.
    button->image.source = {cell * texture->step_x, cell * texture->step_y};
    button->image.cell = {texture->cell_width, texture->cell_height};
    centre_image(*button);
    repaint(*button);
    return true;
}

bool clear_button_image(wsl::hwnd window) {
    skin_button* button = find_skin_button(window);
    if (button == nullptr) return false;
    button->image = {};
    repaint(*button);
    return true;
}

bool set_pressed_shift(wsl::hwnd window, int pixels) {
    skin_button* button = find_skin_button(window);
    if (button == nullptr) return false;
    button->pressed_shift = pixels;
    repaint(*button);
    return true;
}

bool set_button_tip(wsl::hwnd window, const std::string& tip_key) {
    skin_button* button = find_skin_button(window);
    if (button == nullptr) return false;
    // No repaint here; the key is read when the hover tip appears.
    button->tip_key = tip_key;
    return true;
}

int button_state_now(const skin_button& button, std::uint32_t item_state) {
    // A checked button counts as selected, so it draws in the selected state.
    return button_state_of((item_state & wsl::ODS_FOCUS) != 0,
                           (item_state & wsl::ODS_SELECTED) != 0 || button.checked,
                           button.hovering, (item_state & wsl::ODS_DISABLED) != 0);
}

bool draw_skin_button(const wsl::draw_item_struct& item) {
    const skin_button* button = find_skin_button(item.item);
    if (button == nullptr || item.context == nullptr) return false;
    wsl::dc& context = *item.context;
    // Saved and restored so that the clip region does not outlast this draw.
    const int saved = context.save_dc();
    if (const std::optional<wsl::region> shape = wsl::get_window_rgn(item.item))
        context.select_clip_region(*shape);
    const int state = button_state_now(*button, item.item_state);
    copy_background(*button, context, item.item_rect);
    switch (button->kind) {
    case button_kind::push_button: {
        // The frame name may be an alias; a name without one is used as it is.
        const std::string alias =
            program_skin().button_alias(button->frame_name).value_or(button->frame_name);
        const wsl::rect& r = item.item_rect;
        program_skin().draw_alias(context.cairo(), alias, {r.left, r.top, r.right, r.bottom},
                                  [](int) -> std::optional<skin_rect> { return std::nullopt; }, state);
        // An image is drawn in place of the text.
        if (button->image.bitmap) {
            draw_image(*button, context, state);
        } else {
            draw_text(*button, context, state, wsl::DT_VCENTER);
        }
        break;
    }
    case button_kind::group_box:
        draw_text(*button, context, state, wsl::DT_TOP);
        break;
    case button_kind::check_box:
    case button_kind::radio_button:
        draw_box(*button, context, item.item_rect);
        draw_text(*button, context, state, wsl::DT_VCENTER);
        // Only check boxes and radio buttons draw a focus rectangle here.
        if (item.item_state & wsl::ODS_FOCUS) draw_focus(*button, context);
        break;
    }
    context.restore_dc(saved);
    return true;
}

void install_skinned_buttons() {
    register_button_class();
    // Hooks skin_button_control as the skinner for the button class, and draw_skin_button as the
    // item drawer.
    set_child_skinner(button_class_name, [](wsl::hwnd control) { skin_button_control(control); });
    set_item_drawer(draw_skin_button);
}

}  // namespace qor::ui
