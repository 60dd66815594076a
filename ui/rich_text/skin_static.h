#pragma once
// A skinned static text control: shows a rich text wrapped to its width,
// scrolls it with a skinned scroll bar (which follows the end of a growing
// text when it was there) or, without one, bounces it by itself, opens the
// links that are clicked (press and release on the same link), posts right
// clicks to its parent, and paints through a world transform when one is
// set. One record per window, made by skinning it and freed with it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wsl/dc.h"
#include "platform/wsl/types.h"
#include "ui/widgets/control_registry.h"
#include "ui/rich_text/rich_document.h"
#include "ui/rich_text/rich_renderer.h"

namespace qor::ui {

inline constexpr std::intptr_t static_scroll_bar_id = 1010;
// Posted to the parent on a right click: wParam the control id, lParam the
// screen position (x low 16 bits, y high 16 bits).
inline constexpr std::uint32_t skin_context_message = 0x600;
inline constexpr wsl::colour static_default_colour = 0xFFFFFF;
// Extra width the control takes while it shows a scroll bar.
inline constexpr int static_bar_margin = 5;
inline constexpr std::uint32_t static_bounce_ms = 50;  // one pixel of automatic scrolling per tick
// The window class of the scroll bar child.
inline constexpr const char* static_scroll_bar_class = "qor_static_scroll_bar";

class skin_static {
public:
    // Skins the window (once): its text, "\r\n" turned into "<br>", becomes
    // the rich text. Null for a window that does not exist.
    static skin_static* create(wsl::hwnd window);
    static skin_static* of(wsl::hwnd window);

    void set_text(std::string_view markup);  // as WM_SETTEXT
    void set_colour(wsl::colour colour);
    void set_opaque(bool opaque);
    void set_scrollable(bool scrollable);
    // `transform`, when not null, points to six 32-bit floats (m11, m12,
    // m21, m22, dx, dy); they are copied, so the caller's memory may go
    // away afterwards. Null removes the transform.
    void set_transform(const float* transform);
    // Text from elsewhere (the chat, a plugin's text) opens only http and
    // https links; that is the default. Our own texts may open any link.
    void set_text_from_elsewhere(bool from_elsewhere);

    const std::string& text() const { return document_.markup(); }
    bool opaque() const { return opaque_; }
    const std::optional<wsl::xform>& transform() const { return transform_; }
    int text_height() const { return text_height_; }
    int offset() const { return offset_; }
    wsl::hwnd scroll_bar() const { return bar_; }
    const std::vector<rich_link_area>& link_areas() const { return links_; }
    std::uintptr_t bounce_timer_id() const { return reinterpret_cast<std::uintptr_t>(this); }

private:
    friend class control_registry<skin_static>;
    explicit skin_static(wsl::hwnd window);
    wsl::lresult proc(std::uint32_t message, wsl::wparam w, wsl::lparam l);

    void lay_out();
    void update_bar(bool was_at_end);
    void make_bar();
    void drop_bar();
    void on_paint();
    void on_vscroll(std::uint32_t code);
    void on_button_down(wsl::point at);
    void on_button_up(wsl::point at);
    void on_right_button_up();
    void on_bounce();
    const rich_link_area* link_at(wsl::point client) const;
    int alignment() const;
    int text_width() const;
    void resize_by(int dx);

    const wsl::hwnd window_;
    wsl::window_proc previous_;
    rich_document document_;
    rich_text_renderer renderer_;
    bool opaque_ = true;
    wsl::colour colour_ = static_default_colour;
    bool scrollable_ = false;
    bool from_elsewhere_ = true;
    wsl::hwnd bar_ = 0;
    int text_height_ = 0;
    int offset_ = 0;
    int bounce_direction_ = 1;
    bool bouncing_ = false;
    bool laying_out_ = false;
    std::vector<rich_link_area> links_;
    std::string pressed_link_;
    std::optional<wsl::xform> transform_;
};

// Sets the transform of the window's static ("skin-set-xform"): true when
// the window has a skin_static.
bool set_static_transform(wsl::hwnd window, const float* transform);

}  // namespace qor::ui
