/*
 * Runs a dialog's modal loop. Before every message it checks the end flag that end_dialog stores
 * in the window's record, then passes each message through the caller's pre-translation,
 * translation and dispatch.
 */
#include "platform/wsl/modal_loop.h"

#include <optional>

#include "platform/wsl/message_loop.h"
#include "platform/wsl/post.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_call.h"
#include "platform/wsl/window_table.h"

namespace wsl {
namespace {

using detail::window_record;
using detail::window_table;

std::optional<lresult> dialog_end(hwnd dialog) {
    std::optional<lresult> result;
    window_table::instance().with(dialog, [&](window_record& r) {
        // Only an ended dialog yields a value, because 0 is a valid end_dialog result and cannot
        // mark the end by itself.
        if (r.dialog_ended) result = r.dialog_result;
    });
    return result;
}

}  // namespace

modal_result run_modal_loop(hwnd dialog, const pre_translate_fn& pre_translate) {
    using ending = modal_result::ending;
    if (!detail::owned_by_caller(dialog, "run_modal_loop")) return {ending::destroyed, 0, 0};
    for (;;) {
        // Checked before waiting, so an end_dialog made while handling the previous message ends
        // the loop without another message arriving.
        if (const auto result = dialog_end(dialog)) return {ending::ended, *result, 0};
        if (!is_window(dialog)) return {ending::destroyed, 0, 0};
        msg message;
        if (!get_message(message)) {
            const int exit_code = static_cast<int>(message.w);
            // Posted again so the enclosing loop also sees WM_QUIT; get_message has already
            // removed this one.
            post_quit_message(exit_code);
            return {ending::quit, 0, exit_code};
        }
        if (pre_translate && pre_translate(message)) continue;
        translate_message(message);
        dispatch_message(message);
    }
}

bool end_dialog(hwnd dialog, lresult result) {
    if (!detail::owned_by_caller(dialog, "end_dialog")) return false;
    window_table::instance().with(dialog, [&](window_record& r) {
        r.dialog_ended = true;
        r.dialog_result = result;
    });
    return true;
}

}  // namespace wsl
