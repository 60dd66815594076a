// The desk's login on a real X server with the real relay (with an account)
// and the real desk: the login dialog asks; a wrong password shows the
// relay's refusal in an error box and the dialog asks again; the right one
// gets a session code. "Save password" keeps the credentials, scrambled in
// the private settings file, and the next start logs in without asking.
// Escape on the dialog after a refusal ends the attempt without a session.
// Screens are kept in the test's folder for a person to look at.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "main_window_geometry.h"
#include "pixel_checks.h"
#include "session_fixture.h"
#include "x_tools.h"

namespace {

using display_test::near_share;
using display_test::xdotool;
using wsl::rect;

constexpr int screen_width = display_test::test_screen_width, screen_height = display_test::test_screen_height;
constexpr std::uint32_t warning_amber = 0xF5B51A;  // the error box's icon
constexpr std::uint32_t field_white = 0xFFFFFF;
// The right part of the prompt's user name field, where the main window
// behind it has no white.
const rect user_field = wsl::rect_of_size(680, 492, 90, 12);
constexpr const char* refusal = "the relay refused the login: The user name or the password is wrong.";

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class login_dialog : public display_test::session_fixture {
protected:
    std::string relay_settings() const override { return "accounts = anna:secret\n"; }

    void start_desk(std::vector<std::string> arguments) {
        for (const char* fixed : {"-debug", "--get-code", "--output-file", "code.txt", "--relay"})
            arguments.emplace_back(fixed);
        arguments.push_back(relay_address());
        desk_ = std::make_unique<qor_test::program_process>(qor_test::desk_binary(), arguments,
                                                            (folder_ / "desk").string(), server_->display());
    }

    // The login prompt (its white user name field) or the error box (its
    // amber warning icon at the centre, no prompt); the screen is kept.
    bool wait_for_dialog(bool with_fields, const std::string& keep_as) const {
        const rect centre = wsl::rect_of_size(screen_width / 2 - 150, screen_height / 2 - 60, 300, 120);
        const bool shown = display_test::wait_for_screenshot(
            server_->display(), {0, 0, screen_width, screen_height},
            [&](const wsl::bitmap& shot) {
                const double white = near_share(shot, user_field, field_white, 4);
                if (with_fields) return white > 0.9;
                return white < 0.1 && near_share(shot, centre, warning_amber, 24) > 0.005;
            },
            std::chrono::seconds(60));
        keep_screen(keep_as);
        return shown;
    }

    void keys(const std::vector<std::string>& names) const {
        std::vector<std::string> args{"mousemove", std::to_string(screen_width / 2),
                                      std::to_string(screen_height / 2), "key", "--delay", "80"};
        args.insert(args.end(), names.begin(), names.end());
        xdotool(server_->display(), args);
    }

    void type(const std::string& text) const { xdotool(server_->display(), {"type", "--delay", "80", text}); }

    // Answers the prompt: the user name field has the focus.
    void enter_credentials(const std::string& user, const std::string& password, bool save) const {
        keys({"ctrl+a"});
        type(user);
        keys({"Tab", "ctrl+a"});
        type(password);
        if (save) keys({"Tab", "space"});
        keys({"Return"});
    }

    // The wrong password is refused and shown; OK on the box brings the prompt back.
    void refused_then_asked_again() {
        ASSERT_TRUE(desk_->wait_for_log(refusal)) << desk_->standard_error();
        EXPECT_TRUE(relay_->logged("login of \"anna\" failed")) << relay_->log_text();
        ASSERT_TRUE(wait_for_dialog(false, "login_refused.png")) << "no error box\n" << desk_->standard_error();
        keys({"Return"});
        ASSERT_TRUE(desk_->wait_for_log("asking for the credentials of LastConfProxy " + relay_address() + " again"))
            << desk_->standard_error();
        ASSERT_TRUE(wait_for_dialog(true, "login_again.png")) << "no second prompt\n" << desk_->standard_error();
    }

    std::filesystem::path settings_file() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_ / "desk" / "config"))
            if (entry.path().filename() == "settings") return entry.path();
        return {};
    }

};

TEST_F(login_dialog, AWrongPasswordIsShownAndAskedAgainTheRightOneIsRemembered) {
    start_desk({});
    ASSERT_TRUE(desk_->wait_for_log("asking for the credentials of LastConfProxy " + relay_address()))
        << desk_->standard_error();
    ASSERT_TRUE(wait_for_dialog(true, "login_prompt.png")) << "no prompt\n" << desk_->standard_error();
    enter_credentials("anna", "wrong", false);
    refused_then_asked_again();
    enter_credentials("anna", "secret", true);

    ASSERT_TRUE(desk_->wait_for_text("code.txt", " ")) << desk_->standard_error();
    EXPECT_TRUE(relay_->logged("\"anna\" logged in")) << relay_->log_text();
    const std::filesystem::path settings = settings_file();
    ASSERT_FALSE(settings.empty()) << "no settings file under " << folder_;
    struct stat info {};
    ASSERT_EQ(::stat(settings.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string kept = file_text(settings);
    EXPECT_NE(kept.find("LastConfProxySaved" + relay_address()), std::string::npos) << kept;
    EXPECT_EQ(kept.find("secret"), std::string::npos) << "the password is kept scrambled";
    desk_->stop();

    // The next start takes the remembered credentials and asks nothing.
    std::filesystem::remove(folder_ / "desk" / "code.txt");
    std::filesystem::remove(folder_ / "desk" / "stderr.txt");
    start_desk({});
    ASSERT_TRUE(desk_->wait_for_text("code.txt", " ")) << desk_->standard_error();
    const std::string log = desk_->standard_error();
    EXPECT_NE(log.find("logging in with the remembered credentials of " + relay_address()), std::string::npos)
        << log;
    EXPECT_EQ(log.find("asking for the credentials"), std::string::npos) << log;
    const int status = desk_->stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(login_dialog, EscapeAfterARefusalEndsTheAttemptCleanly) {
    start_desk({"--username", "anna", "--password", "wrong"});
    refused_then_asked_again();
    keys({"Escape"});
    EXPECT_TRUE(desk_->wait_for_log("the login was cancelled after a refusal: not connecting"))
        << desk_->standard_error();
    EXPECT_FALSE(relay_->logged("logged in")) << relay_->log_text();
    EXPECT_FALSE(std::filesystem::exists(folder_ / "desk" / "code.txt"));
    // The prompt is gone and the program still answers a stop as usual.
    EXPECT_TRUE(display_test::wait_for_screenshot(
        server_->display(), {0, 0, screen_width, screen_height},
        [](const wsl::bitmap& shot) { return near_share(shot, user_field, field_white, 4) < 0.1; },
        std::chrono::seconds(30)));
    keep_screen("after_escape.png");
    const int status = desk_->stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
