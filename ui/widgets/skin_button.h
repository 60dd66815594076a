#pragma once
// Skinned buttons: a "Button" control is skinned by replacing its procedure
// with one that keeps a `skin_button` record and lets the skinned parent
// draw it (WM_DRAWITEM): push buttons from the button alias with the state
// index, an image cell or their text; check boxes, radio buttons and group
// boxes with their box and text. Hovering for half a second shows the
// button's tooltip. The record lives until WM_DESTROY or WM_NCDESTROY.
// All calls run on the thread that owns the button.

#include <cstdint>
#include <string>

#include "platform/wsl/owner_draw.h"
#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"
#include "ui/skin/surface.h"
#include "ui/widgets/button_rules.h"

namespace qor::ui {

inline constexpr std::uintptr_t button_hover_timer = 20;
inline constexpr std::uint32_t button_hover_period_ms = 50;
inline constexpr int button_tip_ticks = 10;
// Posted to the parent on a right click: wParam the control id, lParam the
// cursor's screen position.
inline constexpr std::uint32_t button_right_click_message = 0x600;

struct button_image {
    surface_ref bitmap;  // none: no image
    wsl::point source;   // the cell's top-left corner in the bitmap
    wsl::size cell;
    wsl::point at;       // where it is drawn in the button
};

struct skin_button {
    wsl::hwnd window = 0;
    wsl::window_proc previous;
    std::uint32_t original_style = 0;
    button_kind kind = button_kind::push_button;
    bool automatic = false;
    std::string frame_name = "default";
    button_texts texts;
    std::string tip_key;
    button_image image;
    int pressed_shift = 1;
    wsl::rect text_area;
    bool box_right = false;
    std::uint32_t text_align = 0;  // DT_LEFT, DT_CENTER or DT_RIGHT
    bool focused = false, hovering = false, pressed = false, checked = false;
    int hover_ticks = 0;
};

// The record of a skinned button, creating it (and skinning the control) the
// first time; null for BS_ICON and BS_BITMAP buttons and for windows that do
// not exist.
skin_button* skin_button_control(wsl::hwnd window);
skin_button* find_skin_button(wsl::hwnd window);

// The alias is the skin's button alias of `frame_name` when it maps one.
bool set_button_frame(wsl::hwnd window, const std::string& frame_name);
// Cell `cell` of texture `number` becomes the image; false (the image kept)
// for an unknown texture or button.
bool set_button_image(wsl::hwnd window, int number, int cell);
// The button shows no image; false for a button that is not skinned.
bool clear_button_image(wsl::hwnd window);
bool set_pressed_shift(wsl::hwnd window, int pixels);
bool set_button_tip(wsl::hwnd window, const std::string& tip_key);

// The state index that shows now (see button_state_of).
int button_state_now(const skin_button& button, std::uint32_t item_state);
// Draws a skinned button for its parent's WM_DRAWITEM; false when the item
// is not a skinned button.
bool draw_skin_button(const wsl::draw_item_struct& item);

// Registers the "Button" class and makes skinned frames skin their buttons
// and draw them. GUI start.
void install_skinned_buttons();

}  // namespace qor::ui
