#pragma once
// The dialog that asks for a user name and a password: a description, the
// two fields (the password hidden), a "save password" check box, OK and
// Cancel. The form holds the texts and the values it starts with; after OK
// it holds what the person entered.

#include <string>

#include "ui/dialogs/dialog_host.h"

namespace qor::ui {

struct password_form {
    std::string title;
    std::string description;
    std::string user_label;
    std::string password_label;
    std::string save_label;
    std::string user;
    std::string password;
    bool save = false;
};

inline constexpr std::intptr_t password_user_id = 1001;
inline constexpr std::intptr_t password_password_id = 1002;
inline constexpr std::intptr_t password_save_id = 1003;

class password_dialog : public dialog_host {
public:
    password_dialog(wsl::hwnd owner, password_form& form) : dialog_host(owner), form_(form) {}
    // 1 after OK (the form then holds the entries), 2 otherwise.
    int show();

protected:
    bool on_init() override;
    void on_command(wsl::wparam command) override;

private:
    password_form& form_;
};

}  // namespace qor::ui
