#pragma once
// The skinned vertical scroll bar of the rich-text view: a control that
// keeps its own range, page and position (32-bit) and answers the SBM_
// messages itself, painted from textures "18" (track and arrows) and "19"
// (the thumb). Steps go to the parent as WM_VSCROLL; an arrow held down
// repeats line steps (timer 2 waits 250 ms, then timer 1 steps every 50 ms);
// dragging the thumb sends SB_THUMBTRACK and, on release, SB_THUMBPOSITION,
// with the 32-bit position in the bar's track position.

#include <cstdint>
#include <string_view>

#include "platform/wsl/dc.h"
#include "platform/wsl/rect.h"
#include "platform/wsl/scroll_info.h"
#include "platform/wsl/types.h"
#include "ui/widgets/control_registry.h"
#include "ui/skin/skin_data.h"

namespace qor::ui {

inline constexpr std::uintptr_t scroll_repeat_timer = 1;
inline constexpr std::uintptr_t scroll_delay_timer = 2;
inline constexpr std::uint32_t scroll_delay_ms = 250;   // before an arrow held down repeats
inline constexpr std::uint32_t scroll_repeat_ms = 50;   // between repeated line steps
inline constexpr std::string_view scroll_bar_texture = "18";
inline constexpr std::string_view scroll_thumb_texture = "19";
inline constexpr int scroll_thumb_cap = 4;      // pixels of the thumb's ends drawn unstretched
inline constexpr int scroll_thumb_minimum = 2 * scroll_thumb_cap + 4;

enum class scroll_part { track = 0, thumb = 1, up_arrow = 2, down_arrow = 3, none = -1 };

class skin_scrollbar {
public:
    // Logs "skining scrool" and subclasses the window once; later calls
    // return the same record. Null for a window that does not exist.
    static skin_scrollbar* skin(wsl::hwnd window, const skin_data& skin = program_skin());
    // The record of a skinned scroll bar, null for any other window.
    static skin_scrollbar* of(wsl::hwnd window);

    wsl::scroll_info info() const;
    scroll_part part_at(wsl::point client) const;
    // The thumb's rectangle in client coordinates (empty without range).
    wsl::rect thumb_rect() const;

private:
    friend class control_registry<skin_scrollbar>;
    skin_scrollbar(wsl::hwnd window, const skin_data& skin);
    wsl::lresult proc(std::uint32_t message, wsl::wparam w, wsl::lparam l);

    void set_info(const wsl::scroll_info& info, bool redraw);
    void on_paint();
    void on_button_down(wsl::point at);
    void on_mouse_move(wsl::point at);
    void on_button_up(wsl::point at);
    void on_timer(std::uintptr_t id);
    void stop();
    void step(std::uint32_t code);
    int clamp_pos(std::int64_t pos) const;
    int track_length() const;
    wsl::rect client() const;
    void paint_cell(wsl::dc& context, std::string_view texture, int cell, const wsl::rect& from_cell,
                    const wsl::rect& to) const;

    const wsl::hwnd window_;
    const skin_data& skin_;
    wsl::window_proc previous_;
    std::int32_t min_ = 0;
    std::int32_t max_ = 0;
    std::uint32_t page_ = 0;
    std::int32_t pos_ = 0;
    std::int32_t track_pos_ = 0;
    scroll_part part_ = scroll_part::none;  // the part the button went down on
    bool pressed_ = false;                  // the button is down and the pointer over that part
    bool repeating_ = false;                // the delay ran out: repeat ticks step
    int drag_from_y_ = 0;                   // pointer y when the thumb was taken
    std::int32_t drag_from_pos_ = 0;
};

}  // namespace qor::ui
