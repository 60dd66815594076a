#pragma once
// The display backend on SDL2. The thread that starts it is the GUI thread:
// only it calls SDL. Top-level windows (and popups) that are visible and
// have a size are borderless SDL windows showing their surfaces; children
// are drawn into those surfaces. The GUI thread waits for messages in
// SDL_WaitEventTimeout and turns SDL's mouse, key and text events into
// messages (input.h); any other thread that posts to it, or changes a
// window it shows, pushes an SDL event to wake it. Window shapes become X11
// bounding shapes. Without a window manager (Xvfb) windows are placed where
// the window system says; moving by the caption is the window system's own
// loop.

#include <SDL2/SDL.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/wsl/headless_backend.h"
#include "platform/wsl/region.h"

namespace wsl {

class sdl_backend : public headless_backend, public std::enable_shared_from_this<sdl_backend> {
public:
    // Opens the display on the calling thread, which becomes the GUI thread,
    // and makes that thread's queue wait in SDL. Null with `error` when SDL
    // cannot open a display.
    static std::shared_ptr<sdl_backend> start(std::string& error);
    ~sdl_backend() override;

    const char* name() const override { return "sdl"; }

    void window_created(hwnd window) override { mark(window); }
    void window_destroyed(hwnd window) override { mark(window); }
    void visibility_changed(hwnd window, bool) override { mark(window); }
    void geometry_changed(hwnd window) override { mark(window); }
    void surface_changed(hwnd window) override { mark(window); }
    void cursor_changed(cursor_shape shape) override;
    bool set_clipboard_text(const std::string& utf8) override;
    std::optional<std::string> clipboard_text() override;

    rect screen_rect() const override { return screen_; }
    rect work_area() const override { return work_area_; }

    // GUI thread: brings the SDL windows up to date, then waits for SDL
    // events until `deadline` (none: until one comes) and handles them.
    void pump(std::optional<std::chrono::steady_clock::time_point> deadline);
    // Any thread: ends a wait in pump.
    void wake();
    // GUI thread: the SDL window showing a top-level window, null if none.
    SDL_Window* sdl_window(hwnd window) const;

private:
    struct shown_window {
        SDL_Window* sdl = nullptr;
        rect placed;                  // as last given to SDL
        std::optional<region> shape;  // as last given to the X server
    };

    sdl_backend() = default;
    void mark(hwnd window);
    void sync();                  // GUI thread
    void sync_window(hwnd window);  // GUI thread
    void restack();               // GUI thread
    void present(hwnd window, shown_window& shown);  // GUI thread
    void handle(const SDL_Event& event);  // GUI thread
    void apply_cursor();                  // GUI thread

    rect screen_;                 // set at start, read-only after
    rect work_area_;              // set at start, read-only after
    std::uint32_t wake_event_ = 0;  // set at start, read-only after
    thread_id gui_thread_ = 0;      // set at start, read-only after

    std::mutex mutex_;
    std::set<hwnd> changed_;  // guarded by mutex_
    std::optional<cursor_shape> wanted_cursor_;  // guarded by mutex_: not shown yet

    point pointer_;                       // GUI thread only: of the last X11 pointer event
    std::map<hwnd, shown_window> shown_;  // GUI thread only
    std::vector<hwnd> stacking_;          // GUI thread only: the order last given to X
    std::map<cursor_shape, SDL_Cursor*> cursors_;  // GUI thread only: made on first use
};

}  // namespace wsl
