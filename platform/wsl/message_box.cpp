/*
 * Sends each message box to the view callback installed by set_message_box_view, or to the current
 * backend. A backend whose name is headless always answers the box itself, even when a view is
 * installed.
 */
#include "platform/wsl/message_box.h"

#include <mutex>
#include <string_view>

#include "platform/wsl/backend.h"

namespace wsl {
namespace {

std::mutex g_view_lock;      // guards g_view
message_box_view g_view;

}  // namespace

void set_message_box_view(message_box_view view) {
    std::lock_guard guard(g_view_lock);
    g_view = std::move(view);
}

int message_box(hwnd owner, const std::string& text, const std::string& caption,
                std::uint32_t type) {
    message_box_view view;
    {
        std::lock_guard guard(g_view_lock);
        // The view is copied under the lock and called after the lock is released, so the view
        // itself can call set_message_box_view without blocking on the mutex.
        view = g_view;
    }
    const auto shown_by = current_backend();
    if (view && std::string_view(shown_by->name()) != "headless") return view(owner, text, caption, type);
    return shown_by->message_box(owner, text, caption, type);
}

}  // namespace wsl
