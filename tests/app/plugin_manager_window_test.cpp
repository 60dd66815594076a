// The plugin manager's window (headless backend) following a real manager
// on this thread: it shows while a download runs, with the offered plugins
// in its list and this side's bytes on its bar, shows the other side's
// progress on a second bar, folds its list away and hides when closed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/plugin_manager_window.h"
#include "platform/wsl/wsl.h"
#include "tests/plugins/plugin_manager_test_support.h"
#include "ui/widgets/list_view.h"
#include "ui/widgets/progress_bar.h"

namespace {

using namespace qor::plugin_state;
using plugin_test::described;
using plugin_test::pump_until;

// The fixture adds lookups on the manager's window to the manager fixture. view is a member, so it
// is built after the base's manager and follows it.
struct PluginManagerWindow : plugin_test::manager_fixture {
    wsl::hwnd item(int id) const { return wsl::get_dlg_item(manager.window(), id); }
    std::string cell(int row, int column) const {
        // LVM_GETITEMTEXT takes the row as its wparam and the column from the item it is given,
        // and writes the text back into that item.
        qor::ui::list_view_item asked{0, column, ""};
        wsl::send_message(item(qor::plugin_manager_window::list_id), qor::ui::LVM_GETITEMTEXT,
                          static_cast<wsl::wparam>(row), reinterpret_cast<wsl::lparam>(&asked));
        return asked.text;
    }
    // The message's result is returned as an int. The tests pass w 0 with PBM_GETRANGE.
    int bar_value(int id, std::uint32_t message, wsl::wparam w = 0) const {
        return static_cast<int>(wsl::send_message(item(id), message, w, 0));
    }
    bool visible(int id) const { return wsl::is_window_visible(item(id)); }
    int client_height() const {
        wsl::rect r;
        wsl::get_client_rect(manager.window(), r);
        return r.height();
    }

    qor::plugin_manager_window view{manager};
};

TEST_F(PluginManagerWindow, ShowsTheListAndTheDownloadsProgressWhileItRuns) {
    EXPECT_FALSE(wsl::is_window_visible(manager.window())) << "hidden until downloads run";
    // The offered sizes add up to 90,010 bytes, which is the range the own bar is given.
    offer({described("tool", "sig-tool", 90'000), described("notes", "sig-notes", 10)});
    manager.refresh();
    const wsl::hwnd list = item(qor::plugin_manager_window::list_id);
    // A row is selected before the start, so the test can check below that the start clears the
    // selection.
    wsl::send_message(list, qor::ui::LVM_SETSELECTIONMARK, 1, 0);
    ASSERT_EQ(wsl::send_message(list, qor::ui::LVM_GETSELECTIONMARK, 0, 0), 1);
    manager.post_start_downloads();
    // pump_until runs the message loop until the first plugin's state turns to downloading.
    ASSERT_TRUE(pump_until([&] { return state(0) == downloading; }));

    EXPECT_TRUE(wsl::is_window_visible(manager.window()));
    EXPECT_EQ(wsl::get_window_text(manager.window()), "Downloading plugins ...");
    const std::vector<std::vector<std::string>> rows{{"tool", "1.0", "Download", "90000"},
                                                     {"notes", "1.0", "Download", "10"}};
    ASSERT_EQ(wsl::send_message(item(qor::plugin_manager_window::list_id), qor::ui::LVM_GETITEMCOUNT, 0, 0), 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(cell(r, c), rows[r][c]) << r << "," << c;
    EXPECT_FALSE(wsl::is_window_enabled(item(wsl::IDOK))) << "OK waits while downloads run";
    EXPECT_FALSE(wsl::is_window_enabled(list));
    EXPECT_EQ(wsl::send_message(list, qor::ui::LVM_GETSELECTIONMARK, 0, 0), -1) << "no row stays selected";

    // 90,010 bytes need a shift of 3 to fit the bar: a range of 11251.
    const int own = qor::plugin_manager_window::own_bar_id;
    EXPECT_TRUE(visible(own));
    EXPECT_FALSE(visible(qor::plugin_manager_window::peer_bar_id));
    // 90,010 >> 3 is 11,251, and the position below is scaled by the same shift.
    EXPECT_EQ(bar_value(own, qor::ui::PBM_GETRANGE, 0), 90'010 >> 3);
    records.data("tool_1.0.plugin", std::string(40'000, 'x'));
    // 40,000 >> 3 is 5,000.
    ASSERT_TRUE(pump_until([&] { return bar_value(own, qor::ui::PBM_GETPOS) == 40'000 >> 3; }));
    EXPECT_EQ(wsl::get_window_text(item(1004)), "This computer: 40 KB of 88 KB");

    records.data("tool_1.0.plugin", std::string(50'000, 'x'));
    records.complete("tool_1.0.plugin");
    // Downloads run one after another: notes starts only once the tool job has ended.
    ASSERT_TRUE(pump_until([&] { return state(0) == unusable && manager.running_jobs() == 0 && state(1) == downloading; }));
    records.error("notes_1.0.plugin", "file not found");
    ASSERT_TRUE(pump_until([&] { return state(1) == unusable && manager.running_jobs() == 0; }));
    // After the last job ends, the window hides even though both plugins turned out unusable.
    EXPECT_FALSE(wsl::is_window_visible(manager.window())) << "hidden when nothing runs";
}

TEST_F(PluginManagerWindow, ShowsTheOtherSidesProgressUntilItEnds) {
    // The peer has 250,000 of 1,000,000 bytes. The range is 1,000,000 >> 6, which is 15,625, and
    // the position is 250,000 >> 6, which is 3,906.
    manager.show_peer_progress(1'000'000, 250'000);
    const int peer = qor::plugin_manager_window::peer_bar_id;
    EXPECT_TRUE(wsl::is_window_visible(manager.window()));
    EXPECT_TRUE(visible(peer));
    EXPECT_EQ(bar_value(peer, qor::ui::PBM_GETRANGE, 0), 15625) << "a shift of 6";
    EXPECT_EQ(bar_value(peer, qor::ui::PBM_GETPOS), 250'000 >> 6);
    // -1 for both values ends the peer's progress. With no download of its own running, the window
    // hides too.
    manager.show_peer_progress(-1, -1);
    EXPECT_FALSE(visible(peer));
    EXPECT_FALSE(wsl::is_window_visible(manager.window()));
}

TEST_F(PluginManagerWindow, FoldsItsListAwayAndHidesWhenClosed) {
    // Peer progress shows the window, so its client height can be measured with the list unfolded.
    manager.show_peer_progress(100, 10);
    const int with_list = client_height();
    ASSERT_TRUE(visible(qor::plugin_manager_window::list_id));
    // The details button folds the list away and the window shrinks. toggle_details_command brings
    // back the list and the same height.
    wsl::send_message(manager.window(), wsl::WM_COMMAND, qor::plugin_manager_window::details_id, 0);
    EXPECT_FALSE(view.details_shown());
    EXPECT_FALSE(visible(qor::plugin_manager_window::list_id));
    EXPECT_LT(client_height(), with_list);
    wsl::send_message(manager.window(), wsl::WM_COMMAND, qor::plugin_manager_window::toggle_details_command, 0);
    EXPECT_TRUE(visible(qor::plugin_manager_window::list_id));
    EXPECT_EQ(client_height(), with_list);

    // Closing through the system menu hides the window, and the handle stays valid for the checks
    // that follow.
    wsl::send_message(manager.window(), wsl::WM_SYSCOMMAND, wsl::SC_CLOSE, 0);
    EXPECT_FALSE(manager.shown());
    EXPECT_FALSE(wsl::is_window_visible(manager.window()));
}

}  // namespace
