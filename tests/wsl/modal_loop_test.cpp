// The modal loop: pre-translation, ending with a result, nesting and WM_QUIT.

#include <gtest/gtest.h>

#include "wsl_test_support.h"

namespace {

using namespace wsl;
using wsl_test::queue_thread;

// This is a message of the test's own, in the WM_APP range.
constexpr std::uint32_t WM_NEST = WM_APP + 20;

// A dialog whose procedure ends it on IDOK (1), IDCANCEL and WM_CLOSE (2),
// as the dialog host does, and logs every message.
std::string dialog_class(wsl_test::message_log& log) {
    return wsl_test::class_with(
        [&log](hwnd window, std::uint32_t message, wparam w, lparam l) -> lresult {
            log.add(window, message);
            // WM_CLOSE ends with 2, and WM_COMMAND ends with the command id for IDOK (1) and
            // IDCANCEL (2).
            if (message == WM_CLOSE) return end_dialog(window, 2);
            if (message == WM_COMMAND && (w == IDOK || w == IDCANCEL)) {
                return end_dialog(window, static_cast<lresult>(w));
            }
            return def_window_proc(window, message, w, l);
        });
}

// Escape closes the dialog, as the dialog host's pre-translation does.
bool escape_closes(hwnd dialog, const msg& message) {
    if (message.message == WM_KEYDOWN && message.w == VK_ESCAPE) {
        // Closing is posted rather than done here; returning true keeps the loop from dispatching
        // the key.
        post_message(dialog, WM_CLOSE, 0, 0);
        return true;
    }
    return false;
}

TEST(wsl_modal_loop, pre_translation_consumes_and_end_dialog_returns_the_result) {
    queue_thread gui([] {
        wsl_test::message_log log;
        const hwnd dialog = wsl_test::create(dialog_class(log));
        std::vector<msg> offered;
        // Posted to the thread, this message has window 0 and no procedure to reach.
        post_thread_message(current_thread_id(), WM_CLOSE, 0, 0);  // the watchdog's request
        post_message(dialog, WM_APP, 1, 0);
        post_message(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        post_message(dialog, WM_APP, 2, 0);
        log.clear();

        // The pre-translator is offered, in order: the thread WM_CLOSE, WM_APP 1, the Escape key,
        // WM_APP 2 and then the WM_CLOSE that escape_closes posts, which ends the loop with 2.
        const auto outcome = run_modal_loop(dialog, [&](const msg& message) {
            offered.push_back(message);
            return escape_closes(dialog, message);
        });
        EXPECT_EQ(outcome.how, modal_result::ending::ended);
        EXPECT_EQ(outcome.result, 2);
        ASSERT_GE(offered.size(), 4u);
        EXPECT_EQ(offered[0].window, 0u) << "thread messages are offered too";
        EXPECT_EQ(offered[0].message, WM_CLOSE);
        EXPECT_EQ(offered[2].message, WM_KEYDOWN);
        // The consumed key never reached the dialog; the thread message had no
        // window to reach.
        const std::vector<wsl_test::logged_message> expected = {
            {dialog, WM_APP}, {dialog, WM_APP}, {dialog, WM_CLOSE}};
        EXPECT_EQ(log.entries(), expected);
        EXPECT_TRUE(is_window(dialog)) << "the creator destroys the dialog";
        msg left;
        // The loop ran until the queue was empty, since nothing came after the WM_CLOSE that ended
        // it.
        EXPECT_FALSE(peek_message(left, {}, PM_REMOVE)) << "everything was taken";
        destroy_window(dialog);
    });
}

TEST(wsl_modal_loop, ok_command_ends_with_one) {
    queue_thread gui([] {
        wsl_test::message_log log;
        const hwnd dialog = wsl_test::create(dialog_class(log));
        post_message(dialog, WM_COMMAND, IDOK, 0);
        post_message(dialog, WM_APP, 0, 0);
        const auto outcome = run_modal_loop(dialog, {});
        EXPECT_EQ(outcome.how, modal_result::ending::ended);
        EXPECT_EQ(outcome.result, IDOK);
        msg left;
        // The loop stops as soon as the dialog ends, leaving the WM_APP posted after IDOK in the
        // queue.
        ASSERT_TRUE(peek_message(left, {}, PM_REMOVE)) << "the loop stopped after IDOK";
        EXPECT_EQ(left.message, WM_APP);
        destroy_window(dialog);
    });
}

TEST(wsl_modal_loop, nested_loops_end_separately_and_quit_ends_both) {
    queue_thread gui([] {
        wsl_test::message_log log;
        const std::string name = dialog_class(log);
        const hwnd outer = wsl_test::create(name);
        std::vector<modal_result> inner_outcomes;
        std::vector<std::uint32_t> outer_saw;
        // On WM_NEST the outer dialog runs an inner one: the first is cancelled,
        // then a second is run, during which the thread is asked to quit.
        set_window_proc(outer, [&, previous = get_window_proc(outer)](
                                   hwnd window, std::uint32_t message, wparam w, lparam l) {
            if (message != WM_NEST) return call_window_proc(previous, window, message, w, l);
            const hwnd inner = wsl_test::create(name);
            // For the second inner dialog the quit is posted before its loop starts, so that loop
            // ends with quit; the first is ended by a posted IDCANCEL and then posts the next
            // WM_NEST.
            if (w == 1) {
                post_quit_message(9);
            } else {
                post_message(inner, WM_COMMAND, IDCANCEL, 0);
            }
            // This loop runs inside the outer dialog's procedure, so it is nested in the outer
            // loop.
            inner_outcomes.push_back(run_modal_loop(inner, {}));
            destroy_window(inner);
            if (w == 0) post_message(outer, WM_NEST, 1, 0);
            return lresult{0};
        });
        post_message(outer, WM_NEST, 0, 0);
        const auto outcome = run_modal_loop(outer, [&](const msg& message) {
            outer_saw.push_back(message.message);
            return false;
        });
        ASSERT_EQ(inner_outcomes.size(), 2u);
        EXPECT_EQ(inner_outcomes[0].how, modal_result::ending::ended);
        EXPECT_EQ(inner_outcomes[0].result, IDCANCEL);
        EXPECT_EQ(inner_outcomes[1].how, modal_result::ending::quit);
        EXPECT_EQ(inner_outcomes[1].exit_code, 9);
        EXPECT_EQ(outcome.how, modal_result::ending::quit) << "the quit was posted again";
        EXPECT_EQ(outcome.exit_code, 9);
        // The outer pre-translator saw only the two WM_NEST messages: the inner loops took the
        // IDCANCEL, and WM_QUIT was not offered to it.
        EXPECT_EQ(outer_saw, (std::vector<std::uint32_t>{WM_NEST, WM_NEST}));
        msg message;
        EXPECT_FALSE(get_message(message)) << "and once more for the caller's loop";
        destroy_window(outer);
    });
}

TEST(wsl_modal_loop, ends_early_or_at_once) {
    queue_thread gui([] {
        wsl_test::message_log log;
        const std::string name = dialog_class(log);

        const hwnd ended_at_init = wsl_test::create(name);
        // Ending before the loop starts makes the loop return at once with that result.
        ASSERT_TRUE(end_dialog(ended_at_init, 5));
        const auto early = run_modal_loop(ended_at_init, {});
        EXPECT_EQ(early.how, modal_result::ending::ended);
        EXPECT_EQ(early.result, 5);
        destroy_window(ended_at_init);

        const hwnd destroyed = wsl_test::create(name);
        // The message is posted before the procedure is replaced, so the new procedure destroys
        // the window while the loop is running.
        post_message(destroyed, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        set_window_proc(destroyed, [](hwnd window, std::uint32_t message, wparam w, lparam l) {
            if (message == WM_SYSCOMMAND) destroy_window(window);
            return def_window_proc(window, message, w, l);
        });
        EXPECT_EQ(run_modal_loop(destroyed, {}).how, modal_result::ending::destroyed);

        // A handle with no window ends the loop as destroyed and records "no window" in
        // last_error.
        EXPECT_EQ(run_modal_loop(0xFFFFFFF2u, {}).how, modal_result::ending::destroyed);
        EXPECT_NE(last_error().find("no window"), std::string::npos);
    });
}

TEST(wsl_modal_loop, only_the_owner_ends_a_dialog) {
    wsl_test::message_log log;
    const hwnd dialog = wsl_test::create(dialog_class(log));
    queue_thread other([&] {
        EXPECT_FALSE(end_dialog(dialog, 1));
        EXPECT_NE(last_error().find("belongs to thread"), std::string::npos);
    });
    // The other thread is joined before the dialog is destroyed, so its check runs while the
    // dialog still exists.
    other.join();
    destroy_window(dialog);
}

TEST(wsl_modal_loop, translate_posts_characters_for_layout_free_keys) {
    queue_thread gui([] {
        struct key_case {
            wparam key;
            bool translated;
        };
        // Escape, Return, Backspace and Tab give a WM_CHAR whose wparam equals the key code;
        // letters and arrows are not translated and post nothing.
        const key_case cases[] = {{VK_ESCAPE, true}, {VK_RETURN, true}, {VK_BACK, true},
                                  {VK_TAB, true},    {'A', false},      {VK_LEFT, false}};
        for (const auto& c : cases) {
            EXPECT_EQ(translate_message(msg{0, WM_KEYDOWN, c.key, 1, 0}), c.translated) << c.key;
            msg message;
            // The peek checks that a WM_CHAR was posted exactly when translate_message reported
            // true.
            EXPECT_EQ(peek_message(message, {}, PM_REMOVE), c.translated) << c.key;
            if (c.translated) {
                EXPECT_EQ(message.message, WM_CHAR);
                EXPECT_EQ(message.w, c.key);
            }
        }
        // A key-up is never translated.
        EXPECT_FALSE(translate_message(msg{0, WM_KEYUP, VK_ESCAPE, 1, 0}));
    });
}

}  // namespace
