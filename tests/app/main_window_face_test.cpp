// The main window's face on a headless skinned window: the view follows the
// session state and the form (frame name, state index, iconize button), and
// the status follows minimizing and iconizing, with sticky placement.

#include <gtest/gtest.h>

#include "app/main_window_face.h"
#include "app/main_window_skin.h"
#include "platform/wsl/wsl.h"
#include "ui/frames/skin_frame.h"
#include "ui/frames/window_placement.h"
#include "ui/language.h"

namespace {

using namespace qor;

// TearDown ends the skin before it destroys the window and unregisters the class. This lets the
// next SetUp register the same class name again, which the case loop below relies on.
class MainWindowFace : public ::testing::Test {
protected:
    void SetUp() override {
        wsl::register_class(class_name_, wsl::def_window_proc);
        wsl::create_struct spec;
        spec.class_name = class_name_;
        spec.style = main_window_style();
        window_ = wsl::create_window(spec);
        ASSERT_NE(window_, 0u);
    }
    void TearDown() override {
        end_main_window_skin();
        wsl::destroy_window(window_);
        wsl::unregister_class(class_name_);
    }
    // The skin is loaded from QOR_DATA_DIR with a trailing slash, and its log lines are kept in
    // lines_. The assert makes sure a skin frame exists, because later checks dereference it.
    void skin(bool client) {
        skin_main_window(window_, client, std::string(QOR_DATA_DIR) + "/",
                         [this](const std::string& line) { lines_.push_back(line); });
        ASSERT_NE(ui::find_skin_frame(window_), nullptr);
    }

    const std::string class_name_ = "main_window_face_test";
    wsl::hwnd window_ = 0;
    std::vector<std::string> lines_;
};

// Each row maps role (client or desk), session state, gui status bits and the iconized flag to a
// frame name, a state index and an iconize glyph. For example, client state 7 with bit 0x100 gives
// "cli_str", and with 0x300 it gives "cli_ctr". Iconized overrides the frame name to "iconized"
// and the glyph to 4 in both roles. The state index is 2 for the client and 1 for the desk.
TEST_F(MainWindowFace, TheViewFollowsTheSessionStateAndTheForm) {
    const struct {
        bool client;
        int state;
        std::uint32_t gui_status;
        bool iconized;
        const char* frame_name;
        int state_index;
        int iconize_glyph;
    } cases[] = {
        {true, 0, 0, false, "cli_dis", 2, 7},
        {true, 6, 0, false, "cli_con", 2, 7},
        {true, 7, 0x100, false, "cli_str", 2, 7},
        {true, 7, 0x300, false, "cli_ctr", 2, 7},
        {true, 6, 0, true, "iconized", 2, 4},
        {false, 0, 0, false, "dsk_dis", 1, 7},
        {false, 5, 0, false, "dsk_prg", 1, 7},
        {false, 6, 0, false, "dsk_con", 1, 7},
        {false, 6, 0x100, false, "dsk_str", 1, 7},
        {false, 6, 0x300, false, "dsk_ctr", 1, 7},
        {false, 6, 0x800, false, "dsk_vie", 1, 7},
        {false, 0, 0, true, "iconized", 1, 4},
    };
    for (const auto& c : cases) {
        // Rebuilding the window and skin for each case means no view from an earlier case is
        // current. Without that, select_view could report no change.
        TearDown();
        SetUp();
        skin(c.client);
        main_window_face face(window_, c.client, [](const std::string&) {});
        EXPECT_TRUE(face.select_view(c.state, c.gui_status, c.iconized)) << c.frame_name;
        const ui::skin_frame* frame = ui::find_skin_frame(window_);
        EXPECT_EQ(frame->config.frame_name, c.frame_name);
        EXPECT_EQ(frame->state_index, c.state_index) << c.frame_name;
        ASSERT_GE(frame->buttons.size(), 3u);
        // Button 2 is the iconize button: its glyph and its tip switch between iconize and restore
        // with the iconized flag.
        EXPECT_EQ(frame->buttons[2].glyph, c.iconize_glyph) << c.frame_name;
        EXPECT_EQ(frame->buttons[2].tip_key,
                  c.iconized ? "TIP_TITLE_RESTORE" : "TIP_TITLE_ICONIZE");
        // select_view returns true only when the view actually changes, so repeating the same
        // inputs returns false.
        EXPECT_FALSE(face.select_view(c.state, c.gui_status, c.iconized))
            << "the same view shows again: " << c.frame_name;
    }
}

TEST_F(MainWindowFace, TheStatusChangesOnceAndStickyPutsTheWindowBack) {
    skin(true);
    main_window_face face(window_, true, [](const std::string&) {});
    main_window_requests requests;
    // update_status reports a status text only when it changes and returns nullopt otherwise, so
    // the starting "normal" status is never reported.
    EXPECT_EQ(face.update_status(requests), std::nullopt) << "it starts normal";
    requests.iconized = true;
    EXPECT_EQ(face.update_status(requests), std::optional<std::string>("iconized"));
    EXPECT_EQ(face.update_status(requests), std::nullopt);
    wsl::show_window(window_, wsl::SW_MINIMIZE);
    // A real minimize is reported as "minimized" even while the iconized request is still set.
    EXPECT_EQ(face.update_status(requests), std::optional<std::string>("minimized"));
    wsl::show_window(window_, wsl::SW_RESTORE);
    requests.iconized = false;
    EXPECT_EQ(face.update_status(requests), std::optional<std::string>("normal"));

    // With sticky on, update_status moves the window back to the position named by pos. The window
    // was moved to (300,200), yet it ends at the work area's left plus 10 and top plus 20.
    requests.sticky = true;
    requests.pos = "lefttop(10,20)";
    wsl::set_window_pos(window_, 0, 300, 200, 0, 0,
                        wsl::SWP_NOSIZE | wsl::SWP_NOZORDER | wsl::SWP_NOACTIVATE);
    face.update_status(requests);
    wsl::rect placed;
    wsl::get_window_rect(window_, placed);
    const wsl::rect work = wsl::current_backend()->work_area();
    EXPECT_EQ(placed.left, work.left + 10);
    EXPECT_EQ(placed.top, work.top + 20);
    requests.sticky = false;
    wsl::set_window_pos(window_, 0, 300, 200, 0, 0,
                        wsl::SWP_NOSIZE | wsl::SWP_NOZORDER | wsl::SWP_NOACTIVATE);
    face.update_status(requests);
    wsl::get_window_rect(window_, placed);
    EXPECT_EQ(placed.left, 300) << "without sticky mode the window stays where it is";
}

// The text is chosen in this order: the WS_MINIMIZE style bit first, then the iconized flag, and
// otherwise "normal".
TEST(WindowStatusText, MinimizedWinsOverIconized) {
    EXPECT_EQ(window_status_text(wsl::WS_MINIMIZE, true), "minimized");
    EXPECT_EQ(window_status_text(0, true), "iconized");
    EXPECT_EQ(window_status_text(wsl::WS_CAPTION, false), "normal");
}

}  // namespace
