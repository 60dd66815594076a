/*
 * Ties the chat logic to the dialog's controls. view_text_ holds the full markup shown in the chat
 * view: show_lines appends to it, and refresh rebuilds it from the welcome text plus the logic's
 * history. run_command maps the chat commands to clear, copy and the proxy-log send.
 */
#include "app/chat_window.h"

#include <utility>

#include "app/chat.h"
#include "app/chat_text.h"
#include "app/main_window_controls.h"
#include "platform/wsl/focus.h"
#include "platform/wsl/clipboard.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_data.h"
#include "core/utf.h"
#include "ui/language.h"

namespace qor {
namespace {

// The welcome text is a language text of its own, not a generic one.
std::string welcome_text() {
    return xstd::wide_to_utf8(ui::program_language_texts().translate("CHAT_WELCOME2", false));
}

}  // namespace

chat_window::chat_window(wsl::hwnd dialog, chat& logic, log_function log)
    : dialog_(dialog), chat_(logic), log_(std::move(log)), view_text_(welcome_text()) {}

void chat_window::show_lines(std::string_view time_text, const std::vector<std::string>& lines) {
    // With no lines there is nothing to append, so the view is not set again.
    if (lines.empty()) return;
    for (const std::string& line : lines) view_text_ += chat_entry(time_text, line);
    show_view();
}

void chat_window::refresh() {
    view_text_ = welcome_text() + chat_.history();
    show_view();
}

bool chat_window::run_command(int id) {
    switch (id) {
    case chat_command::clear:
        clear();
        return true;
    case chat_command::copy:
        copy();
        return true;
    case chat_command::proxy_log:
        send_proxy_log();
        return true;
    // Unknown ids return false so the caller can handle them elsewhere.
    default:
        return false;
    }
}

void chat_window::clear() {
    chat_.clear_history();
    // Rebuilding from the cleared history leaves only the welcome text in the view.
    refresh();
}

void chat_window::copy() const {
    // The display's clipboard takes UTF-8 text: the plain form of the lines.
    const std::string text = chat_.copy_history().plain;
    if (wsl::set_clipboard_text(text)) {
        log_("the chat was copied to the clipboard");
    } else {
        log_("the chat could not be copied to the clipboard: " + wsl::last_error());
    }
}

void chat_window::send_proxy_log() {
    const wsl::hwnd input = control(main_control::chat_input);
    const std::string typed = wsl::get_window_text(input);
    // The input is emptied before the send, and focus returns to it afterwards so typing can go
    // on.
    wsl::set_window_text(input, "");
    chat_.send_proxy_log(typed);
    wsl::set_focus(input);
}

std::string chat_window::typed_markup(std::string_view typed) {
    std::string markup;
    for (const char c : typed) {
        // Each line feed becomes a break and carriage returns vanish, so a, CR, LF, b gives
        // a<br>b.
        if (c == '\n') {
            markup += "<br>";
        } else if (c != '\r') {
            markup += c;
        }
    }
    return markup;
}

wsl::hwnd chat_window::control(int id) const { return wsl::get_dlg_item(dialog_, id); }

void chat_window::show_view() const { wsl::set_window_text(control(main_control::chat_view), view_text_); }

}  // namespace qor
