// The user-name and password dialog in the headless backend: it starts with
// the form's values, OK hands back what was entered, Escape changes nothing.

#include <gtest/gtest.h>

#include "dialog_script.h"
#include "tests/wsl/wsl_test_support.h"
#include "ui/dialogs/password_dialog.h"

namespace {

using namespace qor::ui;
using dialog_test::press;
using dialog_test::script;
using dialog_test::scripted;

// Runs the dialog with the given steps on a queue thread and returns show()'s value once the
// thread has joined. The form is passed by reference, so the dialog's changes are visible to the
// caller afterwards.
int run_form(password_form& form, std::vector<script::step> steps) {
    int result = 0;
    {
        wsl_test::queue_thread gui([&] {
            script run_script(std::move(steps));
            scripted<password_dialog> dialog(run_script, 0, form);
            run_script.start();
            result = dialog.show();
            EXPECT_TRUE(run_script.finished());
        });
    }  // joined: the result is there
    return result;
}

// A form with a known user and password, so each test can check whether those values were replaced
// or kept.
password_form sample() {
    password_form form;
    form.title = "Log in";
    form.description = "Log in to relay.";
    form.user = "ann";
    form.password = "old";
    return form;
}

TEST(PasswordDialog, OkReturnsWhatWasEntered) {
    password_form form = sample();
    bool hidden = false;
    std::string shown_user;
    const int result = run_form(form, {
        [&](wsl::hwnd d) {
            // The snapshot is taken first, before any input changes the fields.
            shown_user = wsl::get_window_text(wsl::get_dlg_item(d, password_user_id));
            hidden = (wsl::get_window_long(wsl::get_dlg_item(d, password_password_id), wsl::GWL_STYLE) &
                      wsl::ES_PASSWORD) != 0;
            EXPECT_EQ(wsl::get_focus(), wsl::get_dlg_item(d, password_user_id));
            // End then "a" appends to the prefilled user name, turning "ann" into "anna"; Tab then
            // moves to the password field.
            press(wsl::VK_END);
            wsl::input_text("a");
            press(wsl::VK_TAB);
        },
        [](wsl::hwnd) {
            // Same trick in the password field: "old" plus "-new" gives "old-new".
            press(wsl::VK_END);
            wsl::input_text("-new");
            press(wsl::VK_TAB);
        },
        [](wsl::hwnd) { press(wsl::VK_SPACE); },
        [](wsl::hwnd) { press(wsl::VK_RETURN); },
    });
    // OK ends the dialog with 1; the Escape test expects 2.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shown_user, "ann");
    EXPECT_TRUE(hidden) << "the password field hides its text";
    EXPECT_EQ(form.user, "anna");
    EXPECT_EQ(form.password, "old-new");
    EXPECT_TRUE(form.save);
}

TEST(PasswordDialog, EscapeLeavesTheFormAsItWas) {
    password_form form = sample();
    form.save = true;
    // The typed "zz" goes into the focused field, but Escape discards it, so user, password and
    // save all keep their earlier values.
    const int result = run_form(form, {[](wsl::hwnd) {
                                           wsl::input_text("zz");
                                           press(wsl::VK_ESCAPE);
                                       }});
    EXPECT_EQ(result, 2);
    EXPECT_EQ(form.user, "ann");
    EXPECT_EQ(form.password, "old");
    EXPECT_TRUE(form.save);
}

}  // namespace
