/*
 * Shows the window system's top-level windows through SDL on the X display. Other threads report
 * changes through mark and cursor_changed: these record the change under a mutex and wake the GUI
 * thread with a registered SDL event. The GUI thread's queue waits in pump, which applies the
 * recorded changes in sync, waits for SDL events and turns them into input calls. sync_window
 * keeps one borderless SDL window in shown_ for each visible top-level window, matching its place,
 * size and shape. present copies the window's cairo surface into that window's SDL surface.
 * Clipboard calls from other threads go to the headless backend instead.
 */
#include "platform/wsl/sdl_backend.h"

#include <algorithm>

#include "core/format.h"
#include "core/log.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/input.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/queue_registry.h"
#include "platform/wsl/sdl_keys.h"
#include "platform/wsl/thread.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_data.h"
#include "platform/wsl/window_show.h"
#include "platform/wsl/window_surface.h"
#include "platform/wsl/x11_native.h"

namespace wsl {
namespace {

// The queue waiter of the GUI thread: waits in SDL.
class sdl_waiter : public detail::queue_waiter {
public:
    // A weak pointer, so the waiter installed in the queue does not keep the backend alive; once
    // the backend is gone, wait returns at once.
    explicit sdl_waiter(std::weak_ptr<sdl_backend> backend) : backend_(std::move(backend)) {}
    void wait(std::optional<std::chrono::steady_clock::time_point> deadline) override {
        if (const auto backend = backend_.lock()) backend->pump(deadline);
    }
    void wake() override {
        if (const auto backend = backend_.lock()) backend->wake();
    }

private:
    std::weak_ptr<sdl_backend> backend_;
};

rect rect_of(const SDL_Rect& r) { return rect_of_size(r.x, r.y, r.w, r.h); }

// Any other SDL button produces no input.
std::optional<mouse_button> button_of(std::uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return mouse_button::left;
        case SDL_BUTTON_RIGHT: return mouse_button::right;
        case SDL_BUTTON_MIDDLE: return mouse_button::middle;
        default: return std::nullopt;
    }
}

SDL_SystemCursor system_cursor_of(cursor_shape shape) {
    switch (shape) {
        case cursor_shape::arrow: return SDL_SYSTEM_CURSOR_ARROW;
        case cursor_shape::ibeam: return SDL_SYSTEM_CURSOR_IBEAM;
        case cursor_shape::wait: return SDL_SYSTEM_CURSOR_WAIT;
        case cursor_shape::cross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case cursor_shape::hand: return SDL_SYSTEM_CURSOR_HAND;
        case cursor_shape::size_we: return SDL_SYSTEM_CURSOR_SIZEWE;
        case cursor_shape::size_ns: return SDL_SYSTEM_CURSOR_SIZENS;
        case cursor_shape::size_nwse: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case cursor_shape::size_nesw: return SDL_SYSTEM_CURSOR_SIZENESW;
        case cursor_shape::size_all: return SDL_SYSTEM_CURSOR_SIZEALL;
        case cursor_shape::no: return SDL_SYSTEM_CURSOR_NO;
    }
    // Reached only for a shape value outside the listed ones.
    return SDL_SYSTEM_CURSOR_ARROW;
}

bool same_shape(const std::optional<region>& a, const std::optional<region>& b) {
    if (a.has_value() != b.has_value()) return false;
    // Two absent shapes count as equal, an absent and a present one differ, and two present ones
    // are compared by their pixels.
    return !a || a->same_pixels(*b);
}

}  // namespace

std::shared_ptr<sdl_backend> sdl_backend::start(std::string& error) {
    // Set before SDL_InitSubSystem so that they apply from the start. SDL sends no quit event when
    // the last window closes and does not answer the window manager's ping. A click that focuses a
    // window is also delivered as a click.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_PING, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Window surfaces go straight to the X server (shared memory or plain
    // images): no OpenGL renderer behind them, which we do not need.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL cannot open the display: ") + SDL_GetError();
        return nullptr;
    }
    detail::log_x11_errors();
    std::shared_ptr<sdl_backend> backend(new sdl_backend);
    SDL_Rect bounds;
    // When the display's size cannot be read, the video subsystem is shut again and no backend is
    // returned.
    if (SDL_GetDisplayBounds(0, &bounds) != 0) {
        error = std::string("SDL cannot read the display's size: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    backend->screen_ = rect_of(bounds);
    SDL_Rect usable = bounds;
    // usable is preset to the full display bounds before the query.
    SDL_GetDisplayUsableBounds(0, &usable);
    backend->work_area_ = rect_of(usable);
    // One user event type of SDL's, used only to wake a waiting pump.
    backend->wake_event_ = SDL_RegisterEvents(1);
    // Only this thread calls SDL; the other methods compare the calling thread against it.
    backend->gui_thread_ = current_thread_id();
    SDL_StartTextInput();
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // for the pointer's screen position
    // From here on the GUI thread's queue waits in pump.
    detail::current_queue()->set_waiter(std::make_shared<sdl_waiter>(backend));
    mirn::log({"wsl"}, (mirn::format("display opened through SDL (%1%): screen %2% x %3%") %
                           SDL_GetCurrentVideoDriver() % bounds.w % bounds.h).str());
    return backend;
}

sdl_backend::~sdl_backend() {
    // The last owner may be another thread at exit; SDL is left to the
    // process's end then, as only the GUI thread may call it.
    if (current_thread_id() != gui_thread_) return;
    detail::current_queue()->set_waiter(nullptr);
    // SDL windows and cached cursors are freed before SDL_Quit ends the library.
    for (auto& [window, shown] : shown_) SDL_DestroyWindow(shown.sdl);
    for (auto& [shape, cursor] : cursors_) SDL_FreeCursor(cursor);
    // The whole library, not only video: SDL_Quit also closes the D-Bus
    // connection SDL opened for its input-method and screen-saver services.
    SDL_Quit();
}

void sdl_backend::mark(hwnd window) {
    {
        std::lock_guard guard(mutex_);
        // A set, so marks of the same window before the next sync lead to one sync_window.
        changed_.insert(window);
    }
    // The GUI thread needs no wake: it runs sync itself before and after each wait.
    if (current_thread_id() != gui_thread_) wake();
}

void sdl_backend::wake() {
    SDL_Event event{};
    event.type = wake_event_;
    SDL_PushEvent(&event);
}

SDL_Window* sdl_backend::sdl_window(hwnd window) const {
    const auto found = shown_.find(window);
    return found == shown_.end() ? nullptr : found->second.sdl;
}

void sdl_backend::pump(std::optional<std::chrono::steady_clock::time_point> deadline) {
    sync();
    // -1 makes pump wait without a limit. Otherwise the wait is clamped to 0 through 1,000,000 ms:
    // a deadline already past gives 0, and a far one is cut to that maximum.
    int timeout_ms = -1;
    if (deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            *deadline - std::chrono::steady_clock::now());
        timeout_ms = static_cast<int>(std::clamp<long long>(left.count(), 0, 1'000'000));
    }
    SDL_Event event;
    const bool got = timeout_ms < 0 ? SDL_WaitEvent(&event) != 0 : SDL_WaitEventTimeout(&event, timeout_ms) != 0;
    if (got) {
        handle(event);
        while (SDL_PollEvent(&event)) handle(event);
    }
    // Synced again so the changes made by the input handlers reach the screen before pump returns.
    sync();
}

void sdl_backend::cursor_changed(cursor_shape shape) {
    {
        std::lock_guard guard(mutex_);
        wanted_cursor_ = shape;
    }
    if (current_thread_id() != gui_thread_) wake();
}

bool sdl_backend::set_clipboard_text(const std::string& utf8) {
    // Other threads may not call SDL, so they use the headless store.
    if (current_thread_id() != gui_thread_) return headless_backend::set_clipboard_text(utf8);
    if (SDL_SetClipboardText(utf8.c_str()) != 0) {
        set_last_error(std::string("the clipboard refused the text: ") + SDL_GetError());
        return false;
    }
    return true;
}

std::optional<std::string> sdl_backend::clipboard_text() {
    if (current_thread_id() != gui_thread_) return headless_backend::clipboard_text();
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return std::nullopt;
    // SDL hands over an allocated string, which is copied and then freed with SDL_free.
    std::string out(text);
    SDL_free(text);
    return out;
}

void sdl_backend::apply_cursor() {
    std::optional<cursor_shape> wanted;
    {
        std::lock_guard guard(mutex_);
        // The swap takes the wanted shape and leaves none behind, so each requested shape is
        // applied once.
        wanted.swap(wanted_cursor_);
    }
    if (!wanted) return;
    // Cursors are created on first use and cached per shape; a failed creation leaves the entry
    // null, so it is tried again next time.
    SDL_Cursor*& cursor = cursors_[*wanted];
    if (cursor == nullptr) cursor = SDL_CreateSystemCursor(system_cursor_of(*wanted));
    if (cursor != nullptr) SDL_SetCursor(cursor);
}

void sdl_backend::sync() {
    apply_cursor();
    std::set<hwnd> changed;
    {
        std::lock_guard guard(mutex_);
        // The set is taken whole under the lock and worked on without it, so marking threads do
        // not wait for SDL calls.
        changed.swap(changed_);
    }
    for (const hwnd window : changed) sync_window(window);
    // The stacking is checked only after some window changed.
    if (!changed.empty()) restack();
}

void sdl_backend::sync_window(hwnd window) {
    const hwnd top = get_ancestor_top_level(window);
    if (top != window && top != 0) {
        sync_window(top);  // a child's pixels are its top-level window's
        return;
    }
    rect placed;
    // An SDL window is wanted only for a visible top-level window with a non-empty rectangle. A
    // hidden or zero-width window loses its SDL window.
    const bool wanted = top != 0 && is_window_visible(window) && get_window_rect(window, placed) &&
                        !placed.empty();
    auto found = shown_.find(window);
    if (!wanted) {
        if (found != shown_.end()) {
            SDL_DestroyWindow(found->second.sdl);
            shown_.erase(found);
        }
        return;
    }
    if (found == shown_.end()) {
        const auto ex_style = static_cast<std::uint32_t>(get_window_long(window, GWL_EXSTYLE));
        std::uint32_t flags = SDL_WINDOW_BORDERLESS;
        // A tool window skips the taskbar; it is shown as a tooltip when it is also topmost and as
        // a popup menu otherwise.
        if ((ex_style & WS_EX_TOPMOST) != 0) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        if ((ex_style & WS_EX_TOOLWINDOW) != 0) {
            flags |= SDL_WINDOW_SKIP_TASKBAR |
                     ((ex_style & WS_EX_TOPMOST) != 0 ? SDL_WINDOW_TOOLTIP : SDL_WINDOW_POPUP_MENU);
        }
        // A window that never takes the activation (a tooltip, a menu) is
        // shown without the keyboard focus, which would be lost when it goes.
        const bool no_activate = (ex_style & WS_EX_NOACTIVATE) != 0;
        std::optional<detail::x11_focus> focus;
        // The X input focus is read through the first shown SDL window before the new one is
        // created, and restored on the new one after.
        if (no_activate && !shown_.empty()) focus = detail::x11_input_focus(shown_.begin()->second.sdl);
        SDL_Window* made = SDL_CreateWindow(get_window_text(window).c_str(), placed.left, placed.top,
                                            placed.width(), placed.height(), flags);
        if (made != nullptr && focus) detail::x11_restore_input_focus(made, *focus);
        if (made == nullptr) {
            mirn::log({"wsl"}, (mirn::format("window %1% cannot be shown: %2%") % window % SDL_GetError()).str());
            return;
        }
        detail::x11_deliver_core_motion(made);
        found = shown_.emplace(window, shown_window{made, placed, std::nullopt}).first;
    }
    shown_window& shown = found->second;
    // Moved or resized only where the new placement differs from the one last applied.
    if (shown.placed.top_left() != placed.top_left()) SDL_SetWindowPosition(shown.sdl, placed.left, placed.top);
    if (shown.placed.width() != placed.width() || shown.placed.height() != placed.height()) {
        SDL_SetWindowSize(shown.sdl, placed.width(), placed.height());
    }
    shown.placed = placed;
    const auto shape = get_window_rgn(window);
    if (!same_shape(shape, shown.shape)) {
        std::string error;
        // The shape is recorded only when applied, so a failed shape is tried again on the next
        // sync.
        if (detail::apply_x11_shape(shown.sdl, shape, error)) {
            shown.shape = shape;
        } else {
            mirn::log({"wsl"}, (mirn::format("window %1% keeps its rectangle: %2%") % window % error).str());
        }
    }
    present(window, shown);
}

void sdl_backend::restack() {
    std::vector<hwnd> order;
    for (const hwnd window : top_level_windows()) {
        if (shown_.count(window) != 0) order.push_back(window);
    }
    // Nothing is raised while the order of shown windows is unchanged.
    if (order == stacking_) return;
    // Raised from the bottom up, so the top one ends on top.
    // Windows that never take the activation (tooltips, menus) leave the
    // keyboard focus where it is.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        SDL_Window* sdl = shown_[*it].sdl;
        const bool no_activate = (get_window_long(*it, GWL_EXSTYLE) & WS_EX_NOACTIVATE) != 0;
        // SDL_RaiseWindow is used when the window may take the activation, or when raising it
        // without the focus fails.
        if (!no_activate || !detail::x11_raise_without_focus(sdl)) SDL_RaiseWindow(sdl);
    }
    stacking_ = std::move(order);
}

void sdl_backend::present(hwnd window, shown_window& shown) {
    const auto surface = detail::surface_of(window);
    SDL_Surface* target = SDL_GetWindowSurface(shown.sdl);
    if (!surface || target == nullptr) return;
    // The surface's lock is held for the whole copy, so the pixels cannot change partway through.
    std::lock_guard guard(surface->lock());
    bitmap& pixels = surface->pixels(shown.placed.width(), shown.placed.height());
    if (pixels.empty()) return;
    // cairo requires a flush before its image data is read directly.
    cairo_surface_flush(pixels.surface());
    // The copy covers only the overlap of surface and window, so a surface not yet at the window's
    // size is not read or written past its edges.
    const int width = std::min(pixels.width(), target->w);
    const int height = std::min(pixels.height(), target->h);
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, cairo_image_surface_get_data(pixels.surface()),
                      cairo_image_surface_get_stride(pixels.surface()), target->format->format,
                      target->pixels, target->pitch);
    SDL_UpdateWindowSurface(shown.sdl);
}

void sdl_backend::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_SYSWMEVENT:
            // Comes just before SDL's own event for the same X event.
            if (const auto at = detail::x11_pointer_position(event.syswm.msg)) pointer_ = *at;
            // A motion without the primary button while it is down here: its
            // release never came as an event (seen under load), and a drag
            // would go on following the pointer. The release is made up.
            if (detail::x11_motion_primary_down(event.syswm.msg) == false &&
                (get_async_key_state(VK_LBUTTON) & 0x8000) != 0) {
                mirn::log({"wsl"}, "a lost release of the primary button is made up");
                input_mouse_button(mouse_button::left, false, pointer_);
            }
            break;
        case SDL_MOUSEMOTION: input_mouse_move(pointer_); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (const auto button = button_of(event.button.button)) {
                input_mouse_button(*button, event.type == SDL_MOUSEBUTTONDOWN, pointer_);
            }
            break;
        case SDL_MOUSEWHEEL: {
            // A flipped wheel is negated back. For example, y = 1 with the flipped direction gives
            // -1 notch, that is -WHEEL_DELTA.
            const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            if (notches != 0) input_mouse_wheel(notches * WHEEL_DELTA, pointer_);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Keys that vk_from_sdl maps to 0 are dropped.
            if (const std::uint32_t vk = vk_from_sdl(event.key.keysym.sym)) {
                input_key(vk, event.type == SDL_KEYDOWN, event.key.repeat != 0,
                          static_cast<std::uint32_t>(event.key.keysym.scancode));
            }
            break;
        case SDL_TEXTINPUT: input_text(event.text.text); break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_LEAVE) input_mouse_left();
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                // An exposed window is drawn again from its surface; it is found by comparing each
                // shown window's SDL id.
                for (auto& [window, shown] : shown_) {
                    if (SDL_GetWindowID(shown.sdl) == event.window.windowID) present(window, shown);
                }
            }
            break;
        default: break;  // the wake event and what we do not use
    }
    apply_cursor();  // what the input's WM_SETCURSOR chose
}

}  // namespace wsl
