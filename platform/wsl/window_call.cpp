/*
 * Dispatches messages to a window's procedure and checks whether a window exists and whether the
 * calling thread owns it, reporting failures through last_error. call_window reroutes
 * activate_request to activate. For any other message it copies the procedure's shared pointer out
 * of the window table and calls it after with() has returned. no_such_window and owned_by_caller
 * set a "<call>: ..." message and return false, so callers can return their result directly.
 */
#include "platform/wsl/window_call.h"

#include <memory>
#include <string>

#include "core/format.h"
#include "platform/wsl/focus.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/thread.h"
#include "platform/wsl/window_table.h"

namespace wsl::detail {

lresult call_window(hwnd window, std::uint32_t message, wparam w, lparam l) {
    // activate_request never reaches a procedure: w carries the argument for activate, and
    // activate's result becomes the lresult.
    if (message == activate_request) return static_cast<lresult>(activate(window, static_cast<std::uint32_t>(w)));
    std::shared_ptr<const window_proc> proc;
    // Holding a copy of the shared pointer keeps the procedure alive for this call even if
    // set_window_proc replaces it meanwhile.
    window_table::instance().with(window, [&](window_record& record) { proc = record.proc; });
    return proc ? (*proc)(window, message, w, l) : 0;
}

bool no_such_window(std::string_view call, hwnd window) {
    set_last_error(mirn::format("%1%: there is no window %2%") % std::string(call) % window);
    // Returning false lets callers write `return found || no_such_window(...)`.
    return false;
}

bool owned_by_caller(hwnd window, std::string_view call) {
    thread_id owner = 0;
    // with() runs the lambda only for a window in the table and returns whether it did.
    if (!window_table::instance().with(window, [&](window_record& r) { owner = r.owner; })) {
        set_last_error(mirn::format("%1%: there is no window %2%") % std::string(call) % window);
        return false;
    }
    if (owner != current_thread_id()) {
        set_last_error(mirn::format("%1%: window %2% belongs to thread %3%, not to thread %4%") %
                       std::string(call) % window % owner % current_thread_id());
        return false;
    }
    return true;
}

}  // namespace wsl::detail
