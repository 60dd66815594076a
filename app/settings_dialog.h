#pragma once
// The settings dialog: a tree of page names on the left and the page chosen
// in it on the right. Its own general page joins at once; then, one library
// per tick of timer 500, each plugin library (in name order) is told
// "show_settings" with the dialog's window once, so that it can add a page:
// a child window of the dialog that publishes a page record, or any child
// window, which becomes a page named by its text. OK and Cancel are passed
// on to every page before the dialog ends; a page destroyed while the
// dialog is open ends it with 0.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/settings_pages.h"
#include "app/settings_pages_general.h"
#include "ui/dialogs/dialog_host.h"

namespace qor {

inline constexpr int settings_tree_id = 1074;
// The tree lies at (margin, margin) of the dialog's client area, the pages
// at (margin + the tree's right, margin).
inline constexpr int settings_margin = 8;
inline constexpr int settings_tree_width = 130;
inline constexpr std::uintptr_t settings_timer_id = 500;
inline constexpr std::uint32_t settings_timer_period_ms = 300;
inline constexpr std::uint32_t settings_add_queued_message = 0x40A;
inline constexpr std::uint32_t settings_pages_added_message = 0x40B;

// The plugin libraries as the dialog reaches them.
struct settings_plugins {
    std::function<std::vector<std::string>()> library_names;
    // Delivers "show_settings" with the dialog's window to the library.
    std::function<void(const std::string& name, wsl::hwnd dialog)> show_settings;
};

class settings_dialog : public ui::dialog_host {
public:
    settings_dialog(wsl::hwnd owner, general_page_facts general, settings_plugins plugins,
                    std::function<void(const std::string&)> log);
    // Runs the dialog; its result: 1 OK, 2 Cancel, 0 when a page went away.
    wsl::lresult show();

    // The libraries told "show_settings" so far, in the order told.
    const std::vector<std::string>& asked_libraries() const { return asked_order_; }

protected:
    bool on_init() override;
    void on_command(wsl::wparam command) override;
    void on_timer(std::uintptr_t id) override;
    bool on_message(std::uint32_t message, wsl::wparam w, wsl::lparam l, wsl::lresult& answer) override;
    void on_destroy() override;

private:
    void join(wsl::hwnd window);
    void add_page(const settings_page_record& record);
    void add_queued();
    void show_page(wsl::hwnd page);
    void page_destroyed(wsl::hwnd window);
    void close_with(int command);
    void arrange();
    void ask_next_library();

    general_page_facts general_facts_;
    settings_plugins plugins_;
    std::function<void(const std::string&)> log_;
    settings_page_list pages_;
    std::set<std::string> asked_;
    std::vector<std::string> asked_order_;
    std::unique_ptr<general_settings_page> general_;
    wsl::hwnd shown_page_ = 0;
    bool adding_queued_ = false;
    bool closing_ = false;
    bool page_lost_ = false;  // a page was destroyed while the dialog was open
};

// The tree item's value that names the page of `window`.
inline std::intptr_t settings_tree_value(wsl::hwnd window) { return static_cast<std::intptr_t>(window); }

}  // namespace qor
