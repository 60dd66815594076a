#pragma once
// The plugin manager's window: the list of plugins the server offers, with
// their version, what the session does with them and their size, and one
// progress bar for this side's downloads and one for the other side's, on
// the manager's own window, which shows while downloads run.
//
// Ownership: everything here belongs to the GUI thread. The download jobs
// and the downloader's sink never call it: they post to the manager's
// window, whose procedure changes the manager's entries and progress on the
// GUI thread and then calls `sync`, which copies that state into the
// controls. The view lives inside the manager's lifetime (its owner
// destroys it first).

#include <memory>
#include <string>
#include <vector>

#include "platform/wsl/types.h"
#include "plugins/plugin_manager.h"

namespace qor {

class plugin_manager_window {
public:
    // Control ids of the window.
    static constexpr int list_id = 1070;
    static constexpr int own_bar_id = 1002;
    static constexpr int peer_bar_id = 1003;
    static constexpr int details_id = 1071;
    static constexpr int lay_out_command = 105;
    static constexpr int toggle_details_command = 106;
    static constexpr int use_server_settings_command = 102;

    // Builds the controls on the manager's window (calling thread: the GUI
    // thread) and follows the manager's changes from then on.
    explicit plugin_manager_window(plugin_manager& manager);
    ~plugin_manager_window();
    plugin_manager_window(const plugin_manager_window&) = delete;
    plugin_manager_window& operator=(const plugin_manager_window&) = delete;

    // Copies the manager's rows, bars, caption and visibility into the window.
    void sync();

    bool details_shown() const { return details_shown_; }

private:
    wsl::lresult proc(std::uint32_t message, wsl::wparam w, wsl::lparam l);
    void create_controls();
    void sync_rows();
    void sync_bar(int key, int control_id, const char* label);
    void lay_out();
    void show_row_menu();

    // What the window's procedure reaches: the view until it goes (then
    // every message passes straight on) and the procedure it replaced.
    struct proc_link {
        plugin_manager_window* view = nullptr;
        wsl::window_proc previous;
    };

    plugin_manager& manager_;
    const wsl::hwnd window_;
    const std::shared_ptr<proc_link> link_ = std::make_shared<proc_link>();
    bool details_shown_ = true;
    bool shown_ = false;
    std::vector<std::vector<std::string>> rows_;  // as the list shows them
};

}  // namespace qor
