#pragma once
// Mouse and keyboard input. A display backend reports what happened (on its
// GUI thread) through the input_ calls; they find the window concerned, ask
// it where the point lies (WM_NCHITTEST), send WM_SETCURSOR and post the
// mouse and key messages to the window's thread:
// - a point in the client area (or any point while a window has the capture,
//   which then gets it) gives WM_MOUSEMOVE, WM_LBUTTONDOWN ... with client
//   coordinates and the MK_ state in wParam; elsewhere the WM_NC variants
//   with screen coordinates and the hit-test code in wParam;
// - a button press activates the top-level window under it unless that has
//   WS_EX_NOACTIVATE;
// - keys go to the focus window of the foreground window's thread (else the
//   foreground window) as WM_KEYDOWN/UP, or WM_SYSKEYDOWN/UP with Alt (and
//   for Alt and F10 themselves); text arrives as WM_CHAR, one UTF-16 unit
//   each.
// Tests without a display call the same functions.

#include <cstdint>
#include <string_view>

#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"

namespace wsl {

enum class mouse_button { left, right, middle };

inline constexpr std::uint32_t double_click_time_ms = 500;
inline constexpr int double_click_distance = 2;  // pixels either way

void input_mouse_move(point screen);
// A second press of the same button on the same window within
// double_click_time_ms and double_click_distance pixels of the first is a
// double click: WM_NCxBUTTONDBLCLK outside the client area, and in it
// WM_xBUTTONDBLCLK for classes with CS_DBLCLKS (others get another press).
// A third press starts over.
void input_mouse_button(mouse_button button, bool down, point screen);
// `delta` in WHEEL_DELTA units per notch, positive away from the person.
void input_mouse_wheel(int delta, point screen);
// A virtual-key code (VK_), pressed or released; `repeat` for auto-repeat.
void input_key(std::uint32_t vk, bool down, bool repeat = false, std::uint32_t scan_code = 0);
void input_text(std::string_view utf8);
// The pointer left the display's windows.
void input_mouse_left();

point get_cursor_pos();

// Mouse capture: the window gets all mouse messages as client messages. The
// window losing the capture gets WM_CAPTURECHANGED (lParam: the new one).
hwnd set_capture(hwnd window);
bool release_capture();
hwnd get_capture();

// TME_LEAVE (with TME_NONCLIENT for the non-client area): one WM_MOUSELEAVE
// (WM_NCMOUSELEAVE) when the pointer leaves the window; posted at once when
// it is not over it. TME_CANCEL stops tracking.
bool track_mouse_event(std::uint32_t flags, hwnd window);

// The key state as of the last key or mouse message the calling thread took
// from its queue: bit 15 pressed, bit 0 toggled (Caps Lock). The async state
// is the input's state now.
std::int16_t get_key_state(std::uint32_t vk);
std::int16_t get_async_key_state(std::uint32_t vk);

namespace detail {
// The clock that times double clicks (tick_count); tests replace it, null
// puts it back.
void set_input_clock(std::uint32_t (*clock)());
// Called by the message loop for each message it takes out of the queue.
void note_input_message(const msg& message);
// The window is going: it loses the capture and its tracking.
void forget_input_window(hwnd window);
}  // namespace detail

}  // namespace wsl
