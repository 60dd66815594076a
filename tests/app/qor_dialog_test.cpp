/*
 * Runs the dialog to its end twice, each time in a fresh scratch folder after queuing the event
 * that ends it: a posted WM_CLOSE for a program named as the client, and a log-off request for one
 * named as the desk. Each run copies the result, options, window requests and client flag before
 * the dialog is destroyed.
 */
#include "app/qor_dialog.h"

#include <gtest/gtest.h>

#include "app/logoff_relay.h"
#include "platform/wsl/wsl.h"
#include "tests/app/app_test_support.h"

namespace {

// Runs a dialog in a scratch folder; `before_run` queues what ends it.
struct dialog_run {
    wsl::lresult result = 0;
    qor::command_line_options options;
    qor::main_window_requests requests;
    bool client = false;
};

template <class BeforeRun>
dialog_run run_dialog(const std::string& program, std::vector<std::string> arguments,
                      BeforeRun before_run) {
    qor_test::scratch_current_dir dir("qor_dialog");
    qor::app_log log;
    qor::CQORDialog dialog(dir.path() + "/" + program, std::move(arguments), log);
    // The queue is made before before_run, whose posts go to this thread's queue.
    wsl::ensure_message_queue();
    before_run();
    dialog_run out;
    out.result = dialog.run();
    out.options = dialog.options();
    out.requests = dialog.window_requests();
    out.client = dialog.is_client;
    // Once run() returns, no main dialog may stay registered, though the dialog object is still
    // alive here.
    EXPECT_EQ(qor::main_dialog(), nullptr);
    log.close();
    return out;
}

TEST(QorDialog, WatchdogCloseRequestEndsTheDialogWithoutQuestions) {
    const dialog_run run = run_dialog("qorclient", {"--custom", "quillstone"},
                                      [] {
        // The close is posted to the thread itself, not to a window, before run() starts.
        wsl::post_thread_message(wsl::current_thread_id(), wsl::WM_CLOSE, 0, 0);
    });
    EXPECT_TRUE(run.client);
    EXPECT_EQ(run.result, qor::dialog_result_closed);
    EXPECT_EQ(run.options.not_silent, 0);
    // The "load" actions of the preset reached the window's requests.
    EXPECT_TRUE(run.requests.sticky);
    EXPECT_TRUE(run.requests.iconized);
    EXPECT_EQ(run.requests.pos, "rightbottom(0,0)");
    EXPECT_EQ(run.requests.logo, "logo.bmp");
}

TEST(QorDialog, LogOffBeforeTheWindowExistsStillEndsTheDialog) {
    const dialog_run run = run_dialog("QORDesk", {"--username", "alice"}, [] {
        qor::main_dialog_logoff().request();
    });
    EXPECT_FALSE(run.client);
    EXPECT_EQ(run.result, qor::dialog_result_closed);
    EXPECT_EQ(run.options.not_silent, 0);
    EXPECT_EQ(run.options.username, "alice");
    // The run consumes the request, so nothing stays pending for a later dialog.
    EXPECT_FALSE(qor::main_dialog_logoff().pending());
}

}  // namespace
