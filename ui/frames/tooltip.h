#pragma once
// The one tooltip of the process: a topmost popup that never takes the
// activation, pale yellow with a darker border, showing the language text of
// a key in the dialog font, at most 400 pixels wide, hidden after 5 s.
// Shown and hidden on the GUI thread, which owns the window.

#include <string>
#include <string_view>

#include "platform/wsl/bitmap.h"
#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"

namespace qor::ui {

inline constexpr wsl::colour tooltip_colour = 0xE1FFFF;         // FFFFE1 as RGB
inline constexpr wsl::colour tooltip_border_colour = 0x5F7F7F;  // 7F7F5F as RGB
inline constexpr int tooltip_max_width = 400;
inline constexpr int tooltip_padding = 5;
inline constexpr std::uintptr_t tooltip_timer_id = 666;
inline constexpr std::uint32_t tooltip_timeout_ms = 5000;

// The text a key shows: trailing line breaks cut, each "\r\n" a line break.
std::string tooltip_text(std::u16string_view language_text);

// Makes the tooltip window on the calling thread (once; later calls do
// nothing). False with last_error when it cannot be made.
bool create_tooltip();
// Destroys it (at the end of the GUI).
void destroy_tooltip();
// Hides any tip, then shows the text of `tip_key` with its top-left corner
// at `screen`; an empty text, or an open menu, shows nothing. Makes the
// window when needed.
void show_tooltip(std::string_view tip_key, wsl::point screen);
void hide_tooltip();
// The tooltip window, 0 before it is made.
wsl::hwnd tooltip_window();

}  // namespace qor::ui
