/*
 * Runs the user name and password dialog against a caller-owned password_form that it refers to,
 * not copies. show builds a fixed template from the form's texts and starting values. on_init sets
 * the check box from form.save and centres the dialog. on_command copies the two fields and the
 * check state back into the form only on OK, before passing the command to dialog_host.
 */
#include "ui/dialogs/password_dialog.h"

#include "platform/wsl/wsl.h"
#include "ui/dialogs/dialog_placement.h"

namespace qor::ui {
namespace {

// The layout rectangles are fixed. The statics with ids 1000, 1004 and 1005 are never read back,
// and the edits start with the form's user and password.
dialog_template password_template(const password_form& form) {
    constexpr std::uint32_t visible = wsl::WS_VISIBLE;
    constexpr std::uint32_t input = wsl::WS_VISIBLE | wsl::WS_TABSTOP;
    dialog_template layout;
    layout.style = wsl::WS_POPUP | wsl::WS_CAPTION | wsl::WS_SYSMENU;
    layout.bounds = {0, 0, 200, 100};
    layout.title = form.title;
    layout.items = {
        {"Static", form.description, visible, 0, 1000, {7, 7, 193, 27}},
        {"Static", form.user_label, visible, 0, 1004, {7, 32, 67, 42}},
        {"Edit", form.user, input | wsl::ES_AUTOHSCROLL, 0, password_user_id, {70, 30, 193, 42}},
        {"Static", form.password_label, visible, 0, 1005, {7, 48, 67, 58}},
        {"Edit", form.password, input | wsl::ES_AUTOHSCROLL | wsl::ES_PASSWORD, 0, password_password_id,
         {70, 46, 193, 58}},
        {"Button", form.save_label, input | wsl::BS_AUTOCHECKBOX, 0, password_save_id, {70, 62, 193, 72}},
        {"Button", "OK", input | wsl::BS_DEFPUSHBUTTON, 0, wsl::IDOK, {84, 80, 134, 94}},
        {"Button", "Cancel", input, 0, wsl::IDCANCEL, {143, 80, 193, 94}},
    };
    return layout;
}

}  // namespace

// Any result other than IDOK, closing the window included, gives 2.
int password_dialog::show() { return run(password_template(form_)) == wsl::IDOK ? 1 : 2; }

bool password_dialog::on_init() {
    wsl::send_message(wsl::get_dlg_item(window(), password_save_id), wsl::BM_SETCHECK, form_.save ? 1 : 0, 0);
    centre_dialog(window(), owner());
    return true;
}

// The entries are read before dialog_host::on_command handles the command. Cancel leaves the form
// as it was.
void password_dialog::on_command(wsl::wparam command) {
    if (command == wsl::IDOK) {
        form_.user = wsl::get_window_text(wsl::get_dlg_item(window(), password_user_id));
        form_.password = wsl::get_window_text(wsl::get_dlg_item(window(), password_password_id));
        // Only a BM_GETCHECK answer of exactly 1 counts as checked.
        form_.save = wsl::send_message(wsl::get_dlg_item(window(), password_save_id), wsl::BM_GETCHECK, 0, 0) == 1;
    }
    dialog_host::on_command(command);
}

}  // namespace qor::ui
