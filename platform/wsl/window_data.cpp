/*
 * Reads and changes the data each window carries in the window table: text, styles, control id,
 * user data, named properties and its procedure. Most accessors run one lambda inside
 * window_table::with, so a read, or a read-and-replace, is a single locked step, and a missing
 * window is reported through last_error. Text travels by message: setting sends WM_SETTEXT, while
 * getting asks the procedure on the owner thread and reads the stored text on other threads;
 * store_text and stored_text give direct access to that stored copy.
 */
#include "platform/wsl/window_data.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/format.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/send.h"
#include "platform/wsl/thread.h"
#include "platform/wsl/window_table.h"

namespace wsl {

using detail::window_record;
using detail::window_table;

namespace {

void no_such_window(const char* call, hwnd window) {
    set_last_error(mirn::format("%1%: there is no window %2%") % call % window);
}

}  // namespace

bool set_window_text(hwnd window, std::string_view text) {
    // The copy supplies a NUL-terminated buffer, which a string_view need not have, and it lives
    // until send_message returns.
    const std::string copy(text);
    return send_message(window, WM_SETTEXT, 0, reinterpret_cast<lparam>(copy.c_str())) != 0;
}

std::string get_window_text(hwnd window) {
    thread_id owner = 0;
    if (!window_table::instance().with(window, [&](window_record& r) { owner = r.owner; })) {
        no_such_window("get_window_text", window);
        return {};
    }
    // Another thread reads the stored text directly instead of sending WM_GETTEXTLENGTH and
    // WM_GETTEXT.
    if (owner != current_thread_id()) return detail::stored_text(window);
    const auto length = send_message(window, WM_GETTEXTLENGTH, 0, 0);
    // A zero or negative length yields an empty string without sending WM_GETTEXT.
    if (length <= 0) return {};
    // One extra byte holds the terminator: a length of 5 gives a 6-byte buffer, and 6 is passed as
    // wparam.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    const auto copied =
        send_message(window, WM_GETTEXT, buffer.size(), reinterpret_cast<lparam>(buffer.data()));
    if (copied <= 0) return {};
    // The count is clamped to the buffer: if a procedure reports 9 characters copied into a 6-byte
    // buffer, only 5 are taken.
    return std::string(buffer.data(),
                       std::min(static_cast<std::size_t>(copied), buffer.size() - 1));
}

std::intptr_t get_window_long(hwnd window, int index) {
    std::intptr_t value = 0;
    bool known = true;
    // When the window is missing the lambda doesn't run, so `known` stays true and only the
    // missing-window error is set; the value stays 0.
    const bool found = window_table::instance().with(window, [&](window_record& r) {
        switch (index) {
            // Styles are 32-bit values widened to intptr_t.
            case GWL_STYLE: value = static_cast<std::intptr_t>(r.style); break;
            case GWL_EXSTYLE: value = static_cast<std::intptr_t>(r.ex_style); break;
            case GWLP_ID: value = r.control_id; break;
            case GWLP_USERDATA: value = r.user_data; break;
            default: known = false;
        }
    });
    if (!found) no_such_window("get_window_long", window);
    if (!known) set_last_error(mirn::format("get_window_long: index %1% is not supported") % index);
    return value;
}

std::intptr_t set_window_long(hwnd window, int index, std::intptr_t value) {
    std::intptr_t previous = 0;
    bool known = true;
    const bool found = window_table::instance().with(window, [&](window_record& r) {
        switch (index) {
            case GWL_STYLE:
                previous = static_cast<std::intptr_t>(r.style);
                // Only the low 32 bits of `value` are kept for either style.
                r.style = static_cast<std::uint32_t>(value);
                break;
            case GWL_EXSTYLE:
                previous = static_cast<std::intptr_t>(r.ex_style);
                r.ex_style = static_cast<std::uint32_t>(value);
                break;
            // std::exchange stores the new value and yields the old one in a single step under the
            // lock.
            case GWLP_ID: previous = std::exchange(r.control_id, value); break;
            case GWLP_USERDATA: previous = std::exchange(r.user_data, value); break;
            default: known = false;
        }
    });
    if (!found) no_such_window("set_window_long", window);
    if (!known) set_last_error(mirn::format("set_window_long: index %1% is not supported") % index);
    return previous;
}

window_proc set_window_proc(hwnd window, window_proc proc) {
    if (!proc) {
        set_last_error("set_window_proc: the procedure is empty");
        return {};
    }
    // The wrapper is built before the table lock is taken; only the pointer is swapped, so a
    // call_window already holding the old pointer finishes with the old procedure.
    auto replacement = std::make_shared<const window_proc>(std::move(proc));
    std::shared_ptr<const window_proc> previous;
    if (!window_table::instance().with(
            window, [&](window_record& r) { previous = std::exchange(r.proc, replacement); })) {
        no_such_window("set_window_proc", window);
        return {};
    }
    // The caller receives a copy of the replaced function, which it can install again to restore
    // it.
    return *previous;
}

window_proc get_window_proc(hwnd window) {
    std::shared_ptr<const window_proc> current;
    window_table::instance().with(window, [&](window_record& r) { current = r.proc; });
    // A null pointer here covers a window that isn't in the table.
    if (!current) {
        no_such_window("get_window_proc", window);
        return {};
    }
    return *current;
}

bool set_prop(hwnd window, const std::string& name, std::intptr_t value) {
    if (!window_table::instance().with(window,
                                       [&](window_record& r) { r.properties[name] = value; })) {
        no_such_window("set_prop", window);
        return false;
    }
    return true;
}

std::optional<std::intptr_t> get_prop(hwnd window, const std::string& name) {
    std::optional<std::intptr_t> value;
    // A missing window and a missing property both give nullopt, and neither sets last_error.
    window_table::instance().with(window, [&](window_record& r) {
        const auto found = r.properties.find(name);
        if (found != r.properties.end()) value = found->second;
    });
    return value;
}

std::optional<std::intptr_t> remove_prop(hwnd window, const std::string& name) {
    std::optional<std::intptr_t> value;
    window_table::instance().with(window, [&](window_record& r) {
        const auto found = r.properties.find(name);
        // This return leaves only the lambda, so `value` stays empty.
        if (found == r.properties.end()) return;
        value = found->second;
        r.properties.erase(found);
    });
    return value;
}

namespace detail {

void store_text(hwnd window, std::string text) {
    // For a window that isn't in the table this does nothing.
    window_table::instance().with(window, [&](window_record& r) { r.text = std::move(text); });
}

std::string stored_text(hwnd window) {
    std::string text;
    window_table::instance().with(window, [&](window_record& r) { text = r.text; });
    return text;
}

}  // namespace detail
}  // namespace wsl
