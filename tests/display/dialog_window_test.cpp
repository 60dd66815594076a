// The program's questions as dialogs on a real X server: started under its
// bare name, the program asks for its role in a message box dialog at the
// centre of the screen; its first button makes it the client, the second
// the desk. A start dialog in the program folder's dialogs.ini holds the
// start until it is accepted; Escape ends the program cleanly.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "main_window_geometry.h"
#include "pixel_checks.h"
#include "tests/app/program_process.h"
#include "x_tools.h"
#include "xvfb_server.h"

namespace {

using display_test::screenshot;
using display_test::xdotool;
using wsl::rect;

constexpr int screen_width = display_test::test_screen_width, screen_height = display_test::test_screen_height;
constexpr wsl::colour dialog_face = 0xF0F0F0;  // the plain dialog background

class dialog_window : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_test::xvfb_server::available()) GTEST_SKIP() << "Xvfb is not installed";
        server_ = std::make_unique<display_test::xvfb_server>();
        char name[] = "/tmp/qor-dialog-window-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder_ = name;
    }

    void TearDown() override {
        program_.reset();
        server_.reset();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    wsl::bitmap screen() const { return screenshot(server_->display(), {0, 0, screen_width, screen_height}); }

    // The rectangle of the dialog's face around the screen's centre, once
    // it shows (up to 20 s); empty when it does not.
    rect wait_for_dialog() const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const int x = screen_width / 2, y = screen_height / 2;
        while (std::chrono::steady_clock::now() < end) {
            const wsl::bitmap shot = screen();
            if (shot.colour_at(x, y) == dialog_face) {
                rect r{x, y, x, y};
                while (r.bottom < screen_height && shot.colour_at(x, r.bottom) == dialog_face) ++r.bottom;
                // The width along the margin below the buttons, clear of the icon and the text.
                const int row = r.bottom - 3;
                while (r.left > 0 && shot.colour_at(r.left - 1, row) == dialog_face) --r.left;
                while (r.right < screen_width && shot.colour_at(r.right, row) == dialog_face) ++r.right;
                return r;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }

    // Waits (up to 20 s) until the screen's centre is no longer the black
    // root window.
    bool wait_for_window_at_centre() const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (screen().colour_at(screen_width / 2, screen_height / 2) != 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    void key(const char* name) const {
        xdotool(server_->display(), {"mousemove", std::to_string(screen_width / 2), std::to_string(screen_height / 2),
                                     "key", name});
    }

    void click(wsl::point p) const {
        xdotool(server_->display(), {"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"});
    }

    std::unique_ptr<display_test::xvfb_server> server_;
    std::string folder_;
    std::unique_ptr<qor_test::program_process> program_;
};

TEST_F(dialog_window, RoleQuestionForTheBareNameChoosesByButton) {
    // The buttons (80 x 24, 10 apart) sit centred 12 pixels above the
    // bottom of the dialog's face.
    const struct {
        int button_offset;
        const char* role;
    } cases[] = {{-45, "role client"}, {45, "role desk"}};
    const std::string bare = qor_test::program_named(folder_, "qorglint");
    for (const auto& c : cases) {
        // "-debug" puts the program's lines on standard error.
        program_ = std::make_unique<qor_test::program_process>(bare, std::vector<std::string>{"-debug"}, folder_,
                                                               server_->display());
        const rect face = wait_for_dialog();
        ASSERT_FALSE(face.empty()) << "no question at the centre\n" << program_->standard_error();
        EXPECT_NEAR((face.left + face.right) / 2, screen_width / 2, 2) << "the question is centred";
        click({(face.left + face.right) / 2 + c.button_offset, face.bottom - 12 - 12});
        EXPECT_TRUE(program_->wait_for_log(c.role)) << program_->standard_error();
        program_->stop();
        program_.reset();
        std::filesystem::remove(std::filesystem::path(folder_) / "stderr.txt");
    }
}

TEST_F(dialog_window, RoleQuestionIsSkinnedWhenTheSkinIsBesideTheProgram) {
    // The program's skin beside the bare name, as an installation has it.
    for (const char* part : {"skin_data.txt", "skin", "cli-bk.bmp"})
        std::filesystem::create_symlink(std::filesystem::path(QOR_BIN_DIR) / part,
                                        std::filesystem::path(folder_) / part);
    const std::string bare = qor_test::program_named(folder_, "qorglint");
    program_ = std::make_unique<qor_test::program_process>(bare, std::vector<std::string>{"-debug"}, folder_,
                                                           server_->display());
    // The question's blue icon shows at the centre, on the skin's face
    // rather than the plain one.
    constexpr std::uint32_t question_blue = 0x296BCC;
    const rect centre = wsl::rect_of_size(screen_width / 2 - 150, screen_height / 2 - 80, 300, 160);
    ASSERT_TRUE(display_test::wait_for_screenshot(
        server_->display(), {0, 0, screen_width, screen_height},
        [&](const wsl::bitmap& shot) { return display_test::near_share(shot, centre, question_blue, 24) > 0.005; },
        std::chrono::seconds(20)))
        << "no question icon\n" << program_->standard_error();
    const wsl::bitmap shot = screen();
    display_test::keep_screen(server_->display(), {0, 0, screen_width, screen_height},
                              std::filesystem::path(folder_) / "role_question.png");
    EXPECT_LT(display_test::near_share(shot, centre, dialog_face, 0), 0.2) << "the plain face shows";
    EXPECT_EQ(program_->standard_error().find("windows and dialogs show no skin"), std::string::npos);
    key("Escape");
    EXPECT_TRUE(program_->wait_for_log("role desk")) << program_->standard_error();
    program_->stop();
}

TEST_F(dialog_window, StartDialogHoldsTheStartUntilAccepted) {
    std::ofstream(std::filesystem::path(folder_) / "dialogs.ini")
        << "[English]\nsod_dialog=<dialog width=\"200\" height=\"80\" title=\"Consent\" "
           "style=\"WS_CAPTION WS_POPUP\"><Static title=\"Agree?\" left=\"10\" top=\"10\" width=\"180\" "
           "height=\"20\"/><Button id=\"IDOK\" style=\"1\" title=\"OK\" left=\"40\" top=\"50\" width=\"50\" "
           "height=\"14\"/><Button id=\"IDCANCEL\" title=\"Cancel\" left=\"110\" top=\"50\" width=\"50\" "
           "height=\"14\"/></dialog>\n";
    std::ofstream(std::filesystem::path(folder_) / "QORConfiguration.ini") << "[QORLanguage]\nlanguage0=English\n";
    const std::string desk = qor_test::desk_binary();
    const struct {
        const char* key;
        bool started;
    } cases[] = {{"Escape", false}, {"Return", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        program_ = std::make_unique<qor_test::program_process>(desk, std::vector<std::string>{"-debug"}, folder_,
                                                               server_->display());
        ASSERT_TRUE(wait_for_window_at_centre()) << program_->standard_error();
        EXPECT_EQ(program_->standard_error().find("check gui"), std::string::npos) << "the start waits";
        key(c.key);
        if (c.started) {
            EXPECT_TRUE(program_->wait_for_log("check gui")) << program_->standard_error();
            program_->stop();
        } else {
            EXPECT_TRUE(program_->wait_for_log("the start dialog \"sod_dialog\" was not accepted: not starting"))
                << program_->standard_error();
            // The main dialog ends with 2; the process itself always exits with 0.
            const int status = program_->wait_exit();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        program_.reset();
        std::filesystem::remove(std::filesystem::path(folder_) / "stderr.txt");
    }
}

}  // namespace
