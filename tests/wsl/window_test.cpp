// Window creation and destruction with their messages, classes, and the
// default procedure.

#include <gtest/gtest.h>

#include "wsl_test_support.h"

namespace {

using namespace wsl;
using wsl_test::logged_message;
using wsl_test::message_log;

// Keeps, in log order, the entries whose message is in `messages`.
std::vector<logged_message> only(const std::vector<logged_message>& entries,
                                 std::initializer_list<std::uint32_t> messages) {
    std::vector<logged_message> kept;
    for (const auto& entry : entries) {
        for (const auto message : messages) {
            if (entry.message == message) kept.push_back(entry);
        }
    }
    return kept;
}

TEST(wsl_window, creation_sends_nccreate_create_and_notifies_the_parent) {
    message_log log;
    const std::string name = wsl_test::logging_class(log);
    const hwnd parent = wsl_test::create(name);
    const hwnd child = wsl_test::create(name, parent, WS_CHILD, 1042);
    // Created like the child, so it also notifies the parent.
    const hwnd silent = wsl_test::create(name, parent, WS_CHILD, 1043);
    ASSERT_NE(parent, 0u);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(get_parent(child), parent);
    // Children are listed in creation order.
    EXPECT_EQ(child_windows(parent), (std::vector<hwnd>{child, silent}));
    EXPECT_EQ(get_dlg_item(parent, 1043), silent);
    EXPECT_EQ(get_dlg_item(parent, 999), 0u);
    EXPECT_EQ(window_thread(child), current_thread_id());
    EXPECT_EQ(get_class_name(child), name);

    // Each window gets NCCREATE, NCCALCSIZE, CREATE, SIZE and MOVE; the parent's WM_PARENTNOTIFY
    // for a child comes after all of that child's messages.
    const std::vector<logged_message> expected = {
        {parent, WM_NCCREATE}, {parent, WM_NCCALCSIZE}, {parent, WM_CREATE},
        {parent, WM_SIZE},     {parent, WM_MOVE},       {child, WM_NCCREATE},
        {child, WM_NCCALCSIZE}, {child, WM_CREATE},     {child, WM_SIZE},
        {child, WM_MOVE},      {parent, WM_PARENTNOTIFY}, {silent, WM_NCCREATE},
        {silent, WM_NCCALCSIZE}, {silent, WM_CREATE},   {silent, WM_SIZE},
        {silent, WM_MOVE},     {parent, WM_PARENTNOTIFY},
    };
    EXPECT_EQ(log.entries(), expected);
    destroy_window(parent);
}

TEST(wsl_window, parent_notification_carries_event_id_and_child) {
    std::vector<std::pair<wparam, lparam>> notes;
    const hwnd parent = wsl_test::create(wsl_test::class_with(
        [&](hwnd window, std::uint32_t message, wparam w, lparam l) -> lresult {
            // Records each notification's wparam and lparam for comparison below.
            if (message == WM_PARENTNOTIFY) notes.emplace_back(w, l);
            return def_window_proc(window, message, w, l);
        }));
    message_log log;
    const std::string child_class = wsl_test::logging_class(log);
    const hwnd child = wsl_test::create(child_class, parent, WS_CHILD, 1042);
    wsl::create_struct quiet;
    quiet.class_name = child_class;
    quiet.parent = parent;
    quiet.style = WS_CHILD;
    // WS_EX_NOPARENTNOTIFY suppresses the notification on both creation and destruction, so only
    // the child with id 1042 shows up in `expected`.
    quiet.ex_style = WS_EX_NOPARENTNOTIFY;
    const hwnd silent = create_window(quiet);
    ASSERT_NE(silent, 0u);
    ASSERT_TRUE(destroy_window(child));
    ASSERT_TRUE(destroy_window(silent));
    const std::vector<std::pair<wparam, lparam>> expected = {
        {make_wparam(WM_CREATE, 1042), static_cast<lparam>(child)},
        {make_wparam(WM_DESTROY, 1042), static_cast<lparam>(child)},
    };
    EXPECT_EQ(notes, expected);
    destroy_window(parent);
}

TEST(wsl_window, destroy_sends_destroy_parents_first_and_ncdestroy_children_first) {
    message_log log;
    const std::string name = wsl_test::logging_class(log);
    const hwnd parent = wsl_test::create(name);
    const hwnd first = wsl_test::create(name, parent, WS_CHILD);
    const hwnd grandchild = wsl_test::create(name, first, WS_CHILD);
    const hwnd second = wsl_test::create(name, parent, WS_CHILD);
    log.clear();

    ASSERT_TRUE(destroy_window(parent));
    // WM_DESTROY goes down the tree, parent before children and depth first; WM_NCDESTROY comes
    // back up, each child before its parent, grandchild before first.
    const std::vector<logged_message> expected = {
        {parent, WM_DESTROY},   {first, WM_DESTROY},        {grandchild, WM_DESTROY},
        {second, WM_DESTROY},   {grandchild, WM_NCDESTROY}, {first, WM_NCDESTROY},
        {second, WM_NCDESTROY}, {parent, WM_NCDESTROY},
    };
    // only() drops the other messages that the log also records.
    EXPECT_EQ(only(log.entries(), {WM_DESTROY, WM_NCDESTROY}), expected);
    for (const hwnd window : {parent, first, grandchild, second}) EXPECT_FALSE(is_window(window));
}

TEST(wsl_window, windows_stay_usable_until_ncdestroy) {
    std::vector<std::string> seen;
    // Read by the procedure through its reference capture; it is assigned at 512, before any
    // destroy message can arrive.
    hwnd parent = 0;
    const std::string name = wsl_test::class_with(
        [&](hwnd window, std::uint32_t message, wparam w, lparam l) -> lresult {
            if (message == WM_DESTROY || message == WM_NCDESTROY) {
                // Records the window's text and whether the parent still exists.
                seen.push_back(get_window_text(window) + (is_window(parent) ? "+parent" : ""));
            }
            return def_window_proc(window, message, w, l);
        });
    wsl::create_struct spec;
    spec.class_name = name;
    spec.text = "parent";
    parent = create_window(spec);
    spec.text = "child";
    spec.parent = parent;
    spec.style = WS_CHILD;
    ASSERT_NE(create_window(spec), 0u);
    ASSERT_TRUE(destroy_window(parent));
    // Order: parent's WM_DESTROY, child's WM_DESTROY, child's WM_NCDESTROY, parent's WM_NCDESTROY;
    // every entry ends in "+parent", so the parent remains a window until its own WM_NCDESTROY.
    EXPECT_EQ(seen, (std::vector<std::string>{"parent+parent", "child+parent", "child+parent",
                                              "parent+parent"}));
}

TEST(wsl_window, destroying_a_parent_from_a_childs_destroy_is_refused) {
    hwnd parent = 0;
    bool refused = false;
    const std::string name = wsl_test::class_with(
        [&](hwnd window, std::uint32_t message, wparam w, lparam l) -> lresult {
            // Only the child reaches this, and its try to destroy the parent, which is already
            // being destroyed, must fail.
            if (message == WM_DESTROY && window != parent) refused = !destroy_window(parent);
            return def_window_proc(window, message, w, l);
        });
    parent = wsl_test::create(name);
    wsl_test::create(name, parent, WS_CHILD);
    // The outer destroy still succeeds and finishes the parent.
    ASSERT_TRUE(destroy_window(parent));
    EXPECT_TRUE(refused);
    EXPECT_FALSE(is_window(parent));
}

TEST(wsl_window, refused_creation_cleans_up) {
    struct refusal {
        std::uint32_t refused_message;
        lresult answer;
        std::vector<std::uint32_t> expected;
    };
    // Returning 0 from WM_NCCREATE skips WM_CREATE, yet WM_NCDESTROY still comes; returning -1
    // from WM_CREATE is followed by WM_DESTROY and WM_NCDESTROY.
    const refusal cases[] = {
        {WM_NCCREATE, 0, {WM_NCCREATE, WM_NCDESTROY}},
        {WM_CREATE, -1, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const auto& c : cases) {
        // A fresh list and class per case; the procedure captures `seen` and `c` by reference, and
        // both outlive the create call.
        std::vector<std::uint32_t> seen;
        const std::string name = wsl_test::class_with(
            [&](hwnd window, std::uint32_t message, wparam w, lparam l) -> lresult {
                seen.push_back(message);
                if (message == c.refused_message) return c.answer;
                return def_window_proc(window, message, w, l);
            });
        EXPECT_EQ(wsl_test::create(name), 0u);
        EXPECT_EQ(seen, c.expected) << c.refused_message;
        // A refused creation returns 0 and explains itself in last_error.
        EXPECT_NE(last_error().find("was refused by"), std::string::npos) << last_error();
    }
}

TEST(wsl_window, create_struct_reaches_the_procedure) {
    std::string text;
    lparam param = 0;
    const std::string name = wsl_test::class_with(
        [&](hwnd window, std::uint32_t message, wparam w, lparam l) -> lresult {
            if (message == WM_CREATE) {
                // During WM_CREATE, l points at the create_struct passed to create_window.
                const auto* spec = reinterpret_cast<const create_struct*>(l);
                text = spec->text;
                param = spec->create_param;
            }
            return def_window_proc(window, message, w, l);
        });
    create_struct spec;
    spec.class_name = name;
    spec.text = "QOR Glint Client";
    spec.create_param = 0x5eed;
    const hwnd window = create_window(spec);
    EXPECT_EQ(text, "QOR Glint Client");
    EXPECT_EQ(param, 0x5eed);
    // The create_struct's text also becomes the window text.
    EXPECT_EQ(get_window_text(window), "QOR Glint Client");
    destroy_window(window);
}

TEST(wsl_window, bad_creations_fail_with_a_reason) {
    EXPECT_EQ(wsl_test::create("no such class"), 0u);
    EXPECT_NE(last_error().find("\"no such class\" is not registered"), std::string::npos);

    message_log log;
    const std::string name = wsl_test::logging_class(log);
    // A parent handle that names no window makes creation fail.
    EXPECT_EQ(wsl_test::create(name, 0xFFFFFFF0u, WS_CHILD), 0u);
    EXPECT_NE(last_error().find("no window"), std::string::npos) << last_error();

    const hwnd foreign_parent = wsl_test::create(name);
    wsl_test::queue_thread other([&] {
        // Another thread can neither create a child under this thread's window nor destroy it.
        EXPECT_EQ(wsl_test::create(name, foreign_parent, WS_CHILD), 0u);
        EXPECT_FALSE(destroy_window(foreign_parent));
        EXPECT_NE(last_error().find("belongs to thread"), std::string::npos) << last_error();
    });
    other.join();
    // The owner thread can still destroy it.
    EXPECT_TRUE(destroy_window(foreign_parent));
}

TEST(wsl_window, classes_are_unique_case_insensitive_and_held_by_their_windows) {
    const std::string name = wsl_test::unique_class_name("Dialog");
    ASSERT_TRUE(register_class(name, def_window_proc));
    // The key form of the name is known as registered, and registering it again counts as a
    // duplicate of `name`.
    EXPECT_TRUE(class_registered(detail::class_key(name)));
    EXPECT_FALSE(register_class(detail::class_key(name), def_window_proc));
    EXPECT_NE(last_error().find("already registered"), std::string::npos);
    // An empty name and an empty procedure are both refused.
    EXPECT_FALSE(register_class("", def_window_proc));
    EXPECT_FALSE(register_class(name + "x", window_proc{}));

    const hwnd window = wsl_test::create(detail::class_key(name));
    ASSERT_NE(window, 0u);
    // Unregistering is refused while a window of the class exists, and it succeeds once the last
    // window is gone.
    EXPECT_FALSE(unregister_class(name));
    EXPECT_NE(last_error().find("still exist"), std::string::npos);
    destroy_window(window);
    EXPECT_TRUE(unregister_class(name));
    // A second unregister fails, as the class is gone.
    EXPECT_FALSE(unregister_class(name));
}

TEST(wsl_window, default_procedure_closes_through_the_system_command) {
    message_log log;
    const hwnd window = wsl_test::create(wsl_test::logging_class(log));
    log.clear();
    // The default procedure turns SC_CLOSE into WM_CLOSE, and its WM_CLOSE destroys the window.
    send_message(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(is_window(window));
    const std::vector<logged_message> expected = {
        {window, WM_SYSCOMMAND}, {window, WM_CLOSE}, {window, WM_DESTROY}, {window, WM_NCDESTROY}};
    EXPECT_EQ(log.entries(), expected);
}

TEST(wsl_window, default_procedure_answers) {
    message_log log;
    const hwnd window = wsl_test::create(wsl_test::logging_class(log));
    // The default answer to WM_QUERYENDSESSION is 1; WM_ENDSESSION and an unhandled WM_USER
    // message give 0.
    EXPECT_EQ(send_message(window, WM_QUERYENDSESSION, 0, 0), 1);
    EXPECT_EQ(send_message(window, WM_ENDSESSION, 1, 0), 0);
    EXPECT_EQ(send_message(window, WM_USER + 66, 0, 0), 0);

    ASSERT_TRUE(set_window_text(window, "code 123"));
    // No terminator is in the buffer at first; WM_GETTEXT with size 5 copies "code" plus a
    // terminator and returns 4, the characters copied.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(send_message(window, WM_GETTEXT, sizeof small, reinterpret_cast<lparam>(small)), 4);
    EXPECT_STREQ(small, "code");
    // A size of 0 copies nothing and returns 0.
    EXPECT_EQ(send_message(window, WM_GETTEXT, 0, reinterpret_cast<lparam>(small)), 0);
    // The length is that of the whole text, "code 123", whatever buffer was used before.
    EXPECT_EQ(send_message(window, WM_GETTEXTLENGTH, 0, 0), 8);
    EXPECT_TRUE(set_window_text(window, ""));
    EXPECT_EQ(get_window_text(window), "");

    // SC_MINIMIZE makes the window iconic and SC_RESTORE undoes it.
    const std::pair<std::uint32_t, bool> commands[] = {{SC_MINIMIZE, true}, {SC_RESTORE, false}};
    for (const auto& [command, iconic] : commands) {
        send_message(window, WM_SYSCOMMAND, command, 0);
        EXPECT_EQ(is_iconic(window), iconic) << command;
    }
    send_message(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(is_zoomed(window));
    // A WM_CLOSE sent straight to the default procedure destroys the window as well.
    send_message(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(is_window(window));
}

}  // namespace
