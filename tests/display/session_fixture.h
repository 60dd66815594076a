#pragma once
// A test of a session in windows: an Xvfb server, a local relay, and a
// scratch folder with a "desk" and a "client" folder for the two programs,
// which the test starts. Everything is stopped at the end; the folder is
// kept when the test failed, for a person to look at its screens and logs.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/wsl/bitmap.h"
#include "platform/wsl/rect.h"
#include "tests/app/program_process.h"
#include "tests/relay/relay_process.h"
#include "xvfb_server.h"

namespace display_test {

class session_fixture : public ::testing::Test {
protected:
    // The [relay] lines of the relay's settings.
    virtual std::string relay_settings() const { return ""; }

    void SetUp() override;
    void TearDown() override;

    std::string relay_address() const;
    const std::string& display() const { return server_->display(); }
    // The whole screen.
    wsl::bitmap screen() const;
    // Saved in the test's folder (kept when the test fails), and in
    // $QOR_TEST_SCREENS when that names a folder.
    void keep_screen(const std::string& file) const;
    // Gives the keyboard to the visible window whose title matches the
    // regular expression `title`, once there is one (60 s at most); false
    // when there was none.
    bool focus_window(const std::string& title) const;
    // Moves the pointer to `at` and clicks `button` there.
    void click(wsl::point at, const char* button = "1") const;

    std::unique_ptr<xvfb_server> server_;
    std::filesystem::path folder_;
    std::unique_ptr<relay_test::relay_process> relay_;
    std::unique_ptr<qor_test::program_process> desk_;
    std::unique_ptr<qor_test::program_process> client_;
};

}  // namespace display_test
