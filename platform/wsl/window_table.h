#pragma once
// The process-wide table of windows: each window's record under its 32-bit
// handle. The table's mutex guards every record; the fields are read and
// changed only through `with`, from any thread. Window procedures are never
// called while the mutex is held.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/wsl/rect.h"
#include "platform/wsl/region.h"
#include "platform/wsl/types.h"

namespace wsl::detail {

class window_surface;

struct window_record {
    thread_id owner = 0;     // the thread that created it; only it destroys it
    std::string class_name;  // as given at creation
    std::string class_key;   // lower case, for lookups by class
    std::shared_ptr<const window_proc> proc;
    hwnd parent = 0;
    std::vector<hwnd> children;  // in z-order, the top one first; new ones at the bottom
    std::string text;
    std::uint32_t style = 0;
    std::uint32_t ex_style = 0;
    std::intptr_t control_id = 0;
    std::intptr_t user_data = 0;
    std::map<std::string, std::intptr_t> properties;
    bool destroying = false;    // WM_DESTROY has been sent
    bool dialog_ended = false;  // end_dialog was called
    lresult dialog_result = 0;

    // Geometry: the window rectangle in screen coordinates for a top-level
    // window and in its parent's client coordinates for a child; the client
    // rectangle relative to the window's top-left corner.
    rect window_rect;
    rect client;
    // The window's shape (window coordinates); none: the whole rectangle.
    std::optional<region> shape;

    // Painting: the update region (window coordinates, non-client area
    // included), and whether the background is to be erased and the
    // non-client area painted when it is next painted.
    region update;
    bool erase_pending = false;
    bool ncpaint_pending = false;
    // The pixels of a top-level window; its children paint into it.
    std::shared_ptr<window_surface> surface;

    bool is_child() const;
};

class window_table {
public:
    // Never destroyed: windows may outlive the static objects at exit.
    static window_table& instance();

    // Stores the record under a new handle and links it into its parent's
    // children; 0 when the parent named in the record does not exist.
    hwnd add(window_record record);
    // Removes the window and unlinks it from its parent; false when absent.
    bool remove(hwnd window);
    // Removes every window of a thread without calling any procedure; returns
    // how many there were.
    std::size_t remove_thread_windows(thread_id owner);

    // Runs `access(record)` under the table's mutex; false when there is no
    // such window. `access` must not call back into the table.
    template <class F>
    bool with(hwnd window, F&& access) {
        std::lock_guard guard(mutex_);
        const auto found = records_.find(window);
        if (found == records_.end()) return false;
        access(found->second);
        return true;
    }

    std::size_t count_of_class(const std::string& class_key) const;

    // The whole table under its mutex, for what spans several windows
    // (coordinates through the parents, z-order, hit testing).
    struct access {
        std::unordered_map<hwnd, window_record>& records;
        std::vector<hwnd>& top_order;  // top-level windows, the top one first
        window_record* find(hwnd window) const {
            const auto found = records.find(window);
            return found == records.end() ? nullptr : &found->second;
        }
    };
    template <class F>
    auto with_all(F&& use) {
        std::lock_guard guard(mutex_);
        return use(access{records_, top_order_});
    }

private:
    window_table() = default;
    hwnd next_free_handle();  // called with mutex_ held

    mutable std::mutex mutex_;
    std::unordered_map<hwnd, window_record> records_;  // guarded by mutex_
    std::vector<hwnd> top_order_;                      // guarded by mutex_
    hwnd next_handle_ = first_handle;                  // guarded by mutex_

public:
    // Handles below this one and from last_handle on are never given out: the
    // z-order calls reserve 0, 1 and the top values as HWND_ markers.
    static constexpr hwnd first_handle = 0x10;
    static constexpr hwnd last_handle = 0xFFFFFFF0;
};

}  // namespace wsl::detail
