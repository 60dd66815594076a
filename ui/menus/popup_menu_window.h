#pragma once
// The window that shows one level of an open menu: a topmost popup that
// never takes the activation, drawn in the dialog font on plain light
// colours, with the hot item highlighted. The tracking loop owns it.

#include <memory>

#include "platform/wsl/bitmap.h"
#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_layout.h"

namespace qor::ui {

inline constexpr wsl::colour menu_colour = 0xF7F7F7;              // F7F7F7 as RGB
inline constexpr wsl::colour menu_border_colour = 0x8C8C8C;       // 8C8C8C as RGB
inline constexpr wsl::colour menu_hot_colour = 0xF7E4CC;          // CCE4F7 as RGB
inline constexpr wsl::colour menu_text_colour = 0x000000;
inline constexpr wsl::colour menu_disabled_text_colour = 0x8D8D8D;  // 8D8D8D as RGB
inline constexpr wsl::colour menu_separator_colour = 0xD0D0D0;      // D0D0D0 as RGB

// The size of a line of text in the dialog font.
wsl::size measure_menu_text(std::string_view utf8);

class popup_menu_window {
public:
    // Shows `items` (which must outlive the window) with its top-left corner
    // near `at` (screen), kept on the screen. Check `window()`: 0 when the
    // window could not be made.
    popup_menu_window(const menu& items, wsl::point at);
    ~popup_menu_window();
    popup_menu_window(const popup_menu_window&) = delete;
    popup_menu_window& operator=(const popup_menu_window&) = delete;

    wsl::hwnd window() const { return window_; }
    const menu& items() const { return items_; }
    int hot() const { return hot_; }
    // Makes item `index` hot (-1: none) and redraws what changed.
    void set_hot(int index);
    // The item under the screen point, -1 for none or outside.
    int item_at(wsl::point screen) const;
    bool holds(wsl::point screen) const;
    // The screen rectangle of item `index`.
    wsl::rect item_rect(int index) const;

    void paint();

private:
    const menu& items_;
    menu_layout layout_;
    wsl::hwnd window_ = 0;
    wsl::point origin_;  // the window's top-left on the screen
    int hot_ = -1;
};

}  // namespace qor::ui
