#pragma once
// An "Edit" control made multi-line (the chat's input line): Enter (a
// WM_CHAR carriage return that its dialog let through) starts a new line,
// Up and Down move between lines, Home and End go to the ends of the
// caret's line, a click places the caret on the line under it, and the
// field shows its lines from the top, scrolled so that the caret's line
// shows. Typing, deleting, the selection and the clipboard stay the edit
// control's own. A long line scrolls sideways with the caret. GUI thread of
// the control.

#include <cstddef>
#include <cstdint>

#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"

namespace qor::ui {

class multi_line_edit {
public:
    // Makes the edit control `window` multi-line; the record lives until the
    // window is destroyed. Null when `window` is not a window.
    static multi_line_edit* create(wsl::hwnd window);
    static multi_line_edit* of(wsl::hwnd window);

    wsl::lresult proc(std::uint32_t message, wsl::wparam w, wsl::lparam l);
    // The first line shown (scrolled to the caret's line).
    std::size_t first_line() const { return first_line_; }

private:
    explicit multi_line_edit(wsl::hwnd window) : window_(window) {}

    void on_paint();
    bool on_key(wsl::wparam key);
    void on_button_down(wsl::point at);
    void on_mouse_move(wsl::point at);
    std::size_t position_at(wsl::point at) const;
    void select(std::size_t anchor, std::size_t caret);
    std::size_t caret() const;
    int line_height() const;

    wsl::hwnd window_;
    wsl::window_proc previous_;
    std::size_t first_line_ = 0;  // the first line shown
    int scroll_x_ = 0;            // pixels scrolled out on the left, for the caret
    std::size_t anchor_ = 0;  // where a drag of the pointer began
};

}  // namespace qor::ui
