/*
 * Tests a relay that turns a logoff request into a WM_ENDSESSION posted to a window, where the
 * request may come from another thread and may come before any window is set. A request with no
 * window to post to is held as pending and is posted once set_window gives it one. Each test gets
 * a fresh headless wsl window of a test class. end_session_messages drains that window's queue and
 * counts the posts.
 */
#include "app/logoff_relay.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/wsl/wsl.h"

namespace {

class LogoffRelay : public ::testing::Test {
protected:
    void SetUp() override {
        // The class is registered only once per process, because TearDown destroys the window but
        // leaves the class for the next test.
        if (!wsl::class_registered("logoff relay test")) {
            wsl::register_class("logoff relay test", wsl::def_window_proc);
        }
        wsl::create_struct spec;
        spec.class_name = "logoff relay test";
        window_ = wsl::create_window(spec);
        ASSERT_NE(window_, 0u);
    }
    void TearDown() override { wsl::destroy_window(window_); }

    // Takes the posted messages for the window; counts WM_ENDSESSION.
    int end_session_messages() {
        int count = 0;
        wsl::msg m;
        // PM_REMOVE takes each message off the queue, so a later call counts only posts made since
        // this one.
        while (wsl::peek_message(m, {window_, 0, 0}, wsl::PM_REMOVE)) {
            if (m.message == wsl::WM_ENDSESSION) ++count;
        }
        return count;
    }

    wsl::hwnd window_ = 0;
};

TEST_F(LogoffRelay, PostsFromAnotherThread) {
    qor::logoff_relay relay;
    relay.set_window(window_);
    std::thread([&relay] { relay.request(); }).join();
    EXPECT_EQ(end_session_messages(), 1);
    EXPECT_FALSE(relay.pending());
}

TEST_F(LogoffRelay, KeepsARequestThatComesBeforeTheWindow) {
    qor::logoff_relay relay;
    std::thread([&relay] { relay.request(); }).join();
    EXPECT_TRUE(relay.pending());
    EXPECT_EQ(end_session_messages(), 0);
    relay.set_window(window_);
    // Setting the window is what delivers the held request: exactly one message arrives, and the
    // pending flag clears.
    EXPECT_EQ(end_session_messages(), 1);
    EXPECT_FALSE(relay.pending());
}

TEST_F(LogoffRelay, KeepsARequestWhenTheWindowHasGone) {
    qor::logoff_relay relay;
    relay.set_window(window_);
    // Setting the window to 0 leaves the relay nowhere to post, so the request stays pending
    // instead of being lost.
    relay.set_window(0);
    relay.request();
    EXPECT_TRUE(relay.pending());
}

}  // namespace
