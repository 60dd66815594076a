/*
 * Turns the display backend's mouse and keyboard reports into posted window messages and keeps the
 * input state they read. One process-wide input_state behind a single mutex holds the cursor, the
 * async key state, the capture, the hovered window, the leave tracking and the last press; each
 * input_ call updates it, finds its target (locate or key_target), sends any synchronous messages
 * and posts the rest to the owner thread's queue. The mutex is released before each send_message,
 * since a window procedure may call back into get_capture or get_cursor_pos. Per-thread key state
 * is separate and changes only as note_input_message sees messages leave a queue.
 */
#include "platform/wsl/input.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <string>
#include <utility>
#include <map>
#include <mutex>

#include "core/clock.h"
#include "core/format.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/focus.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/queue_registry.h"
#include "platform/wsl/send.h"
#include "platform/wsl/thread.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_class.h"
#include "platform/wsl/window_data.h"
#include "platform/wsl/window_show.h"

namespace wsl {
namespace {

// post_mouse subtracts this from a client mouse message to get its WM_NC form, so the code relies
// on each client message lying this same distance above its non-client counterpart.
constexpr std::uint32_t nonclient_offset = WM_MOUSEMOVE - WM_NCMOUSEMOVE;

// The window the pointer was last over, and whether it was over that window's non-client area;
// update_hover compares the old and new values to decide on leave messages.
struct hover {
    hwnd window = 0;
    bool nonclient = false;
};

// The press that a next one may turn into a double click.
struct press {
    hwnd window = 0;
    mouse_button button = mouse_button::left;
    std::uint32_t time = 0;
    point at;
    // False once this press has completed a double click, so a third quick press is not paired
    // with it.
    bool pending = false;
};

// A function pointer read atomically because tests swap it on another thread; null selects
// tick_count.
std::atomic<std::uint32_t (*)()> g_input_clock{nullptr};

std::uint32_t input_time() {
    const auto clock = g_input_clock.load();
    return clock ? clock() : mirn::tick_count();
}

// The input's state now. Changed by the input_ calls (the GUI thread) and
// the capture and tracking calls (any thread).
class input_state {
public:
    static input_state& instance() {
        // Allocated with new and never deleted, so no static destructor runs on it, and threads
        // still posting input during exit find it intact.
        static auto* state = new input_state;
        return *state;
    }
    std::mutex mutex;
    point cursor;                                 // guarded by mutex
    std::array<bool, 256> pressed{};              // guarded by mutex
    std::array<bool, 256> toggled{};              // guarded by mutex
    hwnd capture = 0;                             // guarded by mutex
    hover over;                                   // guarded by mutex
    // Window to the TME_ flags it asked for; an entry is removed when its single leave message is
    // posted or tracking is cancelled.
    std::map<hwnd, std::uint32_t> tracking;       // guarded by mutex
    press last_press;                             // guarded by mutex
};

input_state& state() { return input_state::instance(); }

// Builds wParam's MK_ bits from the process-wide pressed keys, not from the receiving thread's key
// state.
std::uint32_t mouse_key_flags() {
    std::lock_guard guard(state().mutex);
    const auto& down = state().pressed;
    return (down[VK_LBUTTON] ? MK_LBUTTON : 0) | (down[VK_RBUTTON] ? MK_RBUTTON : 0) |
           (down[VK_MBUTTON] ? MK_MBUTTON : 0) | (down[VK_SHIFT] ? MK_SHIFT : 0) |
           (down[VK_CONTROL] ? MK_CONTROL : 0);
}

void post_input(hwnd window, std::uint32_t message, wparam w, lparam l, point at) {
    // A window whose thread has no queue gets nothing. The message time comes from tick_count even
    // when a test clock times double clicks.
    const auto queue = detail::find_queue(window_thread(window));
    if (queue) queue->post(msg{window, message, w, l, mirn::tick_count(), at.x, at.y});
}

struct target {
    hwnd window = 0;
    int hit = HTNOWHERE;
};

target locate(point screen) {
    // The capture is copied under the lock, and the lock is released before the hit test, because
    // WM_NCHITTEST runs a window procedure that may take the same mutex.
    hwnd captured = 0;
    {
        std::lock_guard guard(state().mutex);
        captured = state().capture;
    }
    // A live capture window takes every point as a client point, without hit testing; a destroyed
    // one is ignored.
    if (captured != 0 && is_window(captured)) return {captured, HTCLIENT};
    const hwnd window = window_from_point(screen);
    if (window == 0) return {};
    const auto hit = static_cast<int>(send_message(window, WM_NCHITTEST, 0, point_to_lparam(screen)));
    return {window, hit};
}

// Posts WM_MOUSELEAVE / WM_NCMOUSELEAVE to a tracked window the pointer left.
void update_hover(const target& now) {
    const hover next{now.window, now.hit != HTCLIENT};
    hwnd left = 0;
    std::uint32_t leave_message = 0;
    {
        std::lock_guard guard(state().mutex);
        const hover before = state().over;
        state().over = next;
        // No leave message when nothing was hovered before or when the pointer is still over the
        // same area of the same window.
        if (before.window == 0 || (before.window == next.window && before.nonclient == next.nonclient)) {
            return;
        }
        const auto tracked = state().tracking.find(before.window);
        if (tracked == state().tracking.end()) return;
        const bool wants_nonclient = (tracked->second & TME_NONCLIENT) != 0;
        // A leave is posted only for the area being tracked. Example: a window tracking the client
        // area (no TME_NONCLIENT) whose pointer moves onto its own caption gets WM_MOUSELEAVE,
        // while one tracking TME_NONCLIENT gets nothing there.
        if (wants_nonclient != before.nonclient) return;
        left = before.window;
        leave_message = wants_nonclient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE;
        // Tracking is one-shot: the entry is removed, so the window must call track_mouse_event
        // again to hear of the next leave.
        state().tracking.erase(tracked);
    }
    if (is_window(left)) post_input(left, leave_message, 0, 0, get_cursor_pos());
}

void post_mouse(const target& to, std::uint32_t client_message, point screen) {
    // Client hits carry client coordinates and the MK_ flags; other hits carry screen coordinates
    // and the hit-test code in wParam.
    if (to.hit == HTCLIENT) {
        point p = screen;
        screen_to_client(to.window, p);
        post_input(to.window, client_message, mouse_key_flags(), point_to_lparam(p), screen);
    } else if (to.hit != HTNOWHERE && to.hit != HTERROR && to.hit != HTTRANSPARENT) {
        post_input(to.window, client_message - nonclient_offset, static_cast<wparam>(to.hit),
                   point_to_lparam(screen), screen);
    }
}

std::uint32_t button_vk(mouse_button button) {
    switch (button) {
        case mouse_button::left: return VK_LBUTTON;
        case mouse_button::right: return VK_RBUTTON;
        case mouse_button::middle: return VK_MBUTTON;
    }
    // Reached only for a value outside the enumerators; left is the fallback.
    return VK_LBUTTON;
}

std::uint32_t button_message(mouse_button button, bool down) {
    switch (button) {
        case mouse_button::left: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        case mouse_button::right: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        case mouse_button::middle: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    }
    return WM_LBUTTONDOWN;
}

// True when this press completes a double click; remembers it otherwise.
bool second_press(hwnd window, mouse_button button, point screen) {
    const std::uint32_t now = input_time();
    std::lock_guard guard(state().mutex);
    press& last = state().last_press;
    // The unsigned subtraction survives the tick counter wrapping: last.time 0xFFFFFF00 and now
    // 0x00000010 differ by 0x110 = 272 ms, which is within double_click_time_ms.
    const bool twice = last.pending && last.window == window && last.button == button &&
                       now - last.time <= double_click_time_ms &&
                       std::abs(screen.x - last.at.x) <= double_click_distance &&
                       std::abs(screen.y - last.at.y) <= double_click_distance;
    // Every press is recorded, including one whose window then gets a plain press because its
    // class lacks CS_DBLCLKS.
    last = press{window, button, now, screen, !twice};
    return twice;
}

std::uint32_t double_click_message(mouse_button button) {
    switch (button) {
        case mouse_button::left: return WM_LBUTTONDBLCLK;
        case mouse_button::right: return WM_RBUTTONDBLCLK;
        case mouse_button::middle: return WM_MBUTTONDBLCLK;
    }
    return WM_LBUTTONDBLCLK;
}

void activate_on_click(hwnd window) {
    const hwnd top = get_ancestor_top_level(window);
    // Nothing to do when the window has no top-level ancestor or that ancestor is already the
    // foreground window.
    if (top == 0 || top == get_foreground_window()) return;
    if ((get_window_long(top, GWL_EXSTYLE) & WS_EX_NOACTIVATE) != 0) return;
    if (!is_window_enabled(top)) return;
    if (window_thread(top) == current_thread_id()) {
        detail::activate(top, WA_CLICKACTIVE);
    } else {
        // Activation has to run on the window's owner thread, so another thread's window is asked
        // through activate_request and the call waits for the answer.
        send_message(top, detail::activate_request, WA_CLICKACTIVE, 0);
    }
}

hwnd key_target() {
    const hwnd foreground = get_foreground_window();
    if (foreground == 0 || !is_window(foreground)) return 0;
    const hwnd focus = focus_of_thread(window_thread(foreground));
    // Falls back to the foreground window itself when its thread has no live focus window.
    return focus != 0 && is_window(focus) ? focus : foreground;
}

bool pressed_now(std::uint32_t vk) {
    std::lock_guard guard(state().mutex);
    // Masked to the low byte, so any code indexes within the 256-entry table.
    return state().pressed[vk & 0xFF];
}

void append_utf16(char32_t code, std::u16string& out) {
    // Above the basic plane the code point becomes a surrogate pair: U+1F600 less 0x10000 is
    // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (code >= 0x10000) {
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(code));
    }
}

// UTF-8 to UTF-16; a malformed byte becomes U+FFFD.
std::u16string utf16_of(std::string_view utf8) {
    std::u16string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length; a continuation byte or any other invalid lead
        // gives 0. Example: 0xC3 >> 5 is 6, so 2 bytes, and with 0xA9 the code is (3 << 6) | 0x29
        // = U+00E9.
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        // A sequence cut short by the end of the text counts as invalid.
        bool valid = length != 0 && i + static_cast<std::size_t>(length) <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
            // Only one byte is skipped, so decoding resumes at the next byte and a bad sequence
            // yields one U+FFFD per byte.
            ++i;
            continue;
        }
        append_utf16(code, out);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// Key state of the calling thread, from the messages it took.
struct thread_keys {
    std::array<bool, 256> pressed{};
    std::array<bool, 256> toggled{};
};
// Per-thread copy that note_input_message updates as the thread takes messages; get_key_state
// reads it.
thread_local thread_keys keys_of_thread;  // owned by its thread

std::int16_t key_state_word(bool pressed, bool toggled) {
    // Bit 15 set makes the 16-bit value negative, so a pressed key reads below zero: pressed and
    // toggled together give -32767.
    return static_cast<std::int16_t>((pressed ? 0x8000 : 0) | (toggled ? 1 : 0));
}

}  // namespace

void input_mouse_move(point screen) {
    {
        std::lock_guard guard(state().mutex);
        // The cursor is stored before locating so that get_cursor_pos during the hit test already
        // sees the new point.
        state().cursor = screen;
    }
    const target to = locate(screen);
    update_hover(to);
    if (to.window == 0) return;
    // While a window holds the capture it keeps its cursor, so WM_SETCURSOR is not sent; lParam
    // holds the hit code low and WM_MOUSEMOVE high.
    if (get_capture() == 0) {
        send_message(to.window, WM_SETCURSOR, to.window,
                     static_cast<lparam>(make_wparam(static_cast<std::uint16_t>(to.hit), WM_MOUSEMOVE)));
    }
    post_mouse(to, WM_MOUSEMOVE, screen);
}

void input_mouse_button(mouse_button button, bool down, point screen) {
    {
        std::lock_guard guard(state().mutex);
        state().cursor = screen;
        // The button state changes before the message is built, so a left press carries MK_LBUTTON
        // and its release no longer does.
        state().pressed[button_vk(button)] = down;
    }
    const target to = locate(screen);
    if (to.window == 0) return;
    // A disabled top-level window swallows the press or release entirely.
    if (!is_window_enabled(get_ancestor_top_level(to.window))) return;
    if (down && get_capture() == 0) activate_on_click(to.window);
    // Activation sends messages that may destroy the window, so it is checked again before
    // posting.
    if (!is_window(to.window)) return;
    std::uint32_t message = button_message(button, down);
    if (down && second_press(to.window, button, screen)) {
        // Non-client double clicks are always reported; client ones only to classes registered
        // with CS_DBLCLKS.
        const bool wanted = to.hit != HTCLIENT ||
                            (detail::traits_of_class(get_class_name(to.window)).style & CS_DBLCLKS) != 0;
        if (wanted) message = double_click_message(button);
    }
    post_mouse(to, message, screen);
}

void input_mouse_wheel(int delta, point screen) {
    const target to = locate(screen);
    if (to.window == 0) return;
    // wParam holds the MK_ flags low and the signed delta high; lParam stays in screen coordinates
    // even for client hits.
    const wparam w = make_wparam(static_cast<std::uint16_t>(mouse_key_flags()),
                                 static_cast<std::uint16_t>(static_cast<std::int16_t>(delta)));
    post_input(to.window, WM_MOUSEWHEEL, w, point_to_lparam(screen), screen);
}

void input_key(std::uint32_t vk, bool down, bool repeat, std::uint32_t scan_code) {
    vk &= 0xFF;
    {
        std::lock_guard guard(state().mutex);
        // Caps, Num and Scroll Lock flip only on a first press, so auto-repeat and releases leave
        // the toggle alone.
        if (down && !repeat && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL)) {
            state().toggled[vk] = !state().toggled[vk];
        }
        state().pressed[vk] = down;
    }
    const hwnd window = key_target();
    if (window == 0) return;
    const bool alt = pressed_now(VK_MENU);
    const bool control = pressed_now(VK_CONTROL);
    // Alt with Control yields ordinary key messages, so Ctrl+Alt combinations reach WM_KEYDOWN;
    // Alt and F10 alone are always system keys.
    const bool system = vk == VK_MENU || vk == VK_F10 || (alt && !control);
    const std::uint32_t message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP)
                                         : (down ? WM_KEYDOWN : WM_KEYUP);
    // Repeat count 1, the scan code, Alt held, the previous state, released.
    const auto l = static_cast<lparam>(1u | ((scan_code & 0xFF) << 16) | (alt ? 1u << 29 : 0u) |
                                       ((repeat || !down) ? 1u << 30 : 0u) | (down ? 0u : 1u << 31));
    post_input(window, message, vk, l, get_cursor_pos());
}

void input_text(std::string_view utf8) {
    const hwnd window = key_target();
    if (window == 0) return;
    // Each UTF-16 unit is posted as its own WM_CHAR with repeat count 1, so a character outside
    // the basic plane arrives as two messages.
    for (const char16_t unit : utf16_of(utf8)) post_input(window, WM_CHAR, unit, 1, get_cursor_pos());
}

// An empty target becomes the new hover state, so a window tracking the area just left gets its
// leave message.
void input_mouse_left() { update_hover({}); }

namespace detail {
void set_input_clock(std::uint32_t (*clock)()) { g_input_clock = clock; }
}  // namespace detail

point get_cursor_pos() {
    std::lock_guard guard(state().mutex);
    return state().cursor;
}

hwnd set_capture(hwnd window) {
    // Zero is allowed and releases the capture; a window that does not exist is refused.
    if (window != 0 && !is_window(window)) {
        set_last_error(mirn::format("set_capture: there is no window %1%") % window);
        return 0;
    }
    hwnd old = 0;
    {
        std::lock_guard guard(state().mutex);
        old = std::exchange(state().capture, window);
    }
    // The old holder is told only when it is a different, still existing window; the message is
    // sent after the lock is released.
    if (old != 0 && old != window && is_window(old)) {
        send_message(old, WM_CAPTURECHANGED, 0, static_cast<lparam>(window));
    }
    return old;
}

bool release_capture() {
    set_capture(0);
    return true;
}

hwnd get_capture() {
    std::lock_guard guard(state().mutex);
    return state().capture;
}

bool track_mouse_event(std::uint32_t flags, hwnd window) {
    if (!is_window(window)) {
        set_last_error(mirn::format("track_mouse_event: there is no window %1%") % window);
        return false;
    }
    bool over = false;
    {
        std::lock_guard guard(state().mutex);
        // TME_CANCEL wins over any other flag and ends tracking for the window.
        if ((flags & TME_CANCEL) != 0) {
            state().tracking.erase(window);
            return true;
        }
        if ((flags & TME_LEAVE) == 0) return true;
        const bool nonclient = (flags & TME_NONCLIENT) != 0;
        // Tracking starts only when the pointer is already over the tracked area; otherwise the
        // leave is posted at once and nothing is recorded.
        over = state().over.window == window && state().over.nonclient == nonclient;
        if (over) state().tracking[window] = flags;
    }
    if (!over) {
        post_input(window, (flags & TME_NONCLIENT) != 0 ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0,
                   get_cursor_pos());
    }
    return true;
}

std::int16_t get_key_state(std::uint32_t vk) {
    vk &= 0xFF;
    // Reflects only messages this thread has already taken from its queue, not input still waiting
    // in it.
    return key_state_word(keys_of_thread.pressed[vk], keys_of_thread.toggled[vk]);
}

std::int16_t get_async_key_state(std::uint32_t vk) {
    vk &= 0xFF;
    std::lock_guard guard(state().mutex);
    return key_state_word(state().pressed[vk], state().toggled[vk]);
}

namespace detail {

void forget_input_window(hwnd window) {
    std::lock_guard guard(state().mutex);
    // The last press is left in place; a later press on a new window with the same handle can
    // still pair with it inside the double-click time.
    if (state().capture == window) state().capture = 0;
    if (state().over.window == window) state().over = {};
    state().tracking.erase(window);
}

void note_input_message(const msg& message) {
    auto& keys = keys_of_thread;
    switch (message.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            const auto vk = message.w & 0xFF;
            // Bit 30 of lParam is clear only on a first press, so auto-repeat does not flip the
            // lock keys.
            const bool first = (message.l & (1 << 30)) == 0;
            if (first && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL)) {
                keys.toggled[vk] = !keys.toggled[vk];
            }
            keys.pressed[vk] = true;
            break;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP: keys.pressed[message.w & 0xFF] = false; break;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            // Mouse button state is read from the message's MK_ flags; only these seven client
            // messages update it, so wheel, double-click and non-client messages leave it
            // unchanged.
            keys.pressed[VK_LBUTTON] = (message.w & MK_LBUTTON) != 0;
            keys.pressed[VK_RBUTTON] = (message.w & MK_RBUTTON) != 0;
            keys.pressed[VK_MBUTTON] = (message.w & MK_MBUTTON) != 0;
            break;
        default: break;
    }
}

}  // namespace detail

}  // namespace wsl
