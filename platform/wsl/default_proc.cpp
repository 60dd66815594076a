#include "platform/wsl/default_proc.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/wsl/constants.h"
#include "platform/wsl/send.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_data.h"
#include "platform/wsl/window_show.h"

namespace wsl {
namespace {

lresult system_command(hwnd window, wparam command) {
    switch (command & SC_COMMAND_MASK) {
        case SC_CLOSE: send_message(window, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: show_window(window, SW_MINIMIZE); break;
        case SC_MAXIMIZE: show_window(window, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: show_window(window, SW_RESTORE); break;
        default: break;
    }
    return 0;
}

// Copies the text into the caller's buffer of `size` bytes, cut to fit and
// terminated; returns the bytes copied without the terminator.
lresult copy_text(hwnd window, wparam size, lparam buffer) {
    if (size == 0 || buffer == 0) return 0;
    const std::string text = detail::stored_text(window);
    const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
    char* target = reinterpret_cast<char*>(buffer);
    std::memcpy(target, text.data(), count);
    target[count] = '\0';
    return static_cast<lresult>(count);
}

}  // namespace

lresult def_window_proc(hwnd window, std::uint32_t message, wparam w, lparam l) {
    switch (message) {
        case WM_NCCREATE: return 1;
        case WM_CLOSE: destroy_window(window); return 0;
        case WM_SYSCOMMAND: return system_command(window, w);
        case WM_SETTEXT:
            detail::store_text(window, l != 0 ? std::string(reinterpret_cast<const char*>(l)) : "");
            return 1;
        case WM_GETTEXT: return copy_text(window, w, l);
        case WM_GETTEXTLENGTH: return static_cast<lresult>(detail::stored_text(window).size());
        case WM_QUERYENDSESSION: return 1;
        default: return 0;
    }
}

lresult call_window_proc(const window_proc& proc, hwnd window, std::uint32_t message, wparam w,
                         lparam l) {
    return proc ? proc(window, message, w, l) : def_window_proc(window, message, w, l);
}

}  // namespace wsl
