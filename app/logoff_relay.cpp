/*
 * Passes end-of-session requests to the main dialog's window as WM_ENDSESSION. A request that
 * cannot be posted yet is held in pending_, and set_window posts it once a window is given.
 */
#include "app/logoff_relay.h"

#include "platform/wsl/constants.h"
#include "platform/wsl/post.h"

namespace qor {

void logoff_relay::set_window(wsl::hwnd window) {
    std::lock_guard guard(lock_);
    window_ = window;
    // A request kept earlier is posted once, as soon as a non-zero window is set.
    if (window_ != 0 && pending_) {
        pending_ = false;
        wsl::post_message(window_, wsl::WM_ENDSESSION, 1, 0);
    }
}

void logoff_relay::request() {
    std::lock_guard guard(lock_);
    // A failed post is also kept, so the next set_window tries again.
    if (window_ == 0 || !wsl::post_message(window_, wsl::WM_ENDSESSION, 1, 0)) pending_ = true;
}

bool logoff_relay::pending() const {
    std::lock_guard guard(lock_);
    return pending_;
}

logoff_relay& main_dialog_logoff() {
    // A function-local static, so there is one relay for the whole process.
    static logoff_relay relay;
    return relay;
}

}  // namespace qor
