/*
 * Builds a fixed dialog layout around the starting path, checks the typed path when OK is pressed,
 * and returns it resolved. unsendable_reason is used by the OK handler and is also public. choose
 * succeeds only after on_command has stored a path that passed the check.
 */
#include "app/send_file_dialog.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/paths.h"
#include "platform/wsl/wsl.h"
#include "ui/dialogs/dialog_placement.h"

namespace qor {
namespace {

ui::dialog_template send_file_template(const std::string& path) {
    constexpr std::uint32_t visible = wsl::WS_VISIBLE;
    constexpr std::uint32_t input = wsl::WS_VISIBLE | wsl::WS_TABSTOP;
    ui::dialog_template layout;
    layout.style = wsl::WS_POPUP | wsl::WS_CAPTION | wsl::WS_SYSMENU;
    layout.bounds = {0, 0, 220, 74};
    layout.title = "Send a file";
    layout.items = {
        {"Static", "The file or folder to send to the other side:", visible, 0, 1000, {7, 7, 213, 17}},
        {"Edit", path, input | wsl::ES_AUTOHSCROLL, 0, send_file_dialog::path_id, {7, 19, 213, 31}},
        {"Static", "", visible, 0, send_file_dialog::message_id, {7, 35, 213, 53}},
        {"Button", "OK", input | wsl::BS_DEFPUSHBUTTON, 0, wsl::IDOK, {104, 56, 154, 70}},
        {"Button", "Cancel", input, 0, wsl::IDCANCEL, {163, 56, 213, 70}},
    };
    return layout;
}

// The absolute path, "~" standing for the home folder at the start.
std::string resolved(const std::string& path) {
    const char* home = std::getenv("HOME");
    // "~" alone becomes HOME, and "~/docs" becomes HOME followed by "/docs". "~user", or any path
    // when HOME is unset, goes to expand_filename with the tilde left as it is.
    if (home != nullptr && (path == "~" || path.starts_with("~/"))) return mirn::expand_filename(home + path.substr(1));
    return mirn::expand_filename(path);
}

}  // namespace

std::string unsendable_reason(const std::string& path) {
    if (path.empty()) return "Type the path of a file or folder.";
    std::error_code error;
    // The error_code overload reports failures, such as a folder it may not read, instead of
    // throwing.
    const bool exists = std::filesystem::exists(resolved(path), error);
    if (error) return "Cannot look at " + path + ": " + error.message() + ".";
    if (!exists) return "There is no file or folder " + path + ".";
    return {};
}

std::optional<std::string> send_file_dialog::choose() {
    // Cancel returns nothing. After OK, path_ holds the text that on_command read and checked.
    if (run(send_file_template(path_)) != wsl::IDOK) return std::nullopt;
    return resolved(path_);
}

bool send_file_dialog::on_init() {
    ui::centre_dialog(window(), owner());
    const wsl::hwnd field = wsl::get_dlg_item(window(), path_id);
    wsl::set_focus(field);
    // Equal start and end positions put the caret after the last character without selecting any
    // text.
    wsl::send_message(field, wsl::EM_SETSEL, path_.size(), path_.size());
    return true;
}

void send_file_dialog::on_command(wsl::wparam command) {
    if (command == wsl::IDOK) {
        path_ = wsl::get_window_text(wsl::get_dlg_item(window(), path_id));
        const std::string reason = unsendable_reason(path_);
        // Returning without the base handling keeps the dialog open, with the reason shown in the
        // message line below the field.
        if (!reason.empty()) {
            wsl::set_window_text(wsl::get_dlg_item(window(), message_id), reason);
            return;
        }
    }
    // Cancel and an OK that passed the check go on to the base handling.
    dialog_host::on_command(command);
}

}  // namespace qor
