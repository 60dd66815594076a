#pragma once
// The settings dialog's own page: the server in use, the language and the
// packet size, the debug-log switch, a button for the log viewer and the
// about text. It is a child window of the settings dialog that publishes its
// page record as it is created, so the dialog lists it when it is told of
// the new child. OK (the dialog's, passed on to every page) applies the
// choices by posting the main window its commands.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/settings_pages.h"
#include "app/settings_pages_window.h"
#include "ui/menus/menu.h"

namespace qor {

namespace general_page_control {
inline constexpr int log_file = 1012;
inline constexpr int connected_to = 1076;
inline constexpr int about_text = 1077;
inline constexpr int language = 1078;
inline constexpr int selected_language = 1079;
inline constexpr int packet_size = 1080;
inline constexpr int server = 1081;
inline constexpr int debug_log = 1082;
inline constexpr int selected_mtu = 1083;
}  // namespace general_page_control

// The main window's commands the page posts.
inline constexpr int packet_size_command_first = 118;
inline constexpr int enable_debug_command = 200;

// What the page shows, taken when the dialog opens.
struct general_page_facts {
    wsl::hwnd main_window = 0;
    std::string server;
    ui::menu languages;  // the language menu: its items' ids are the commands posted
    std::string current_language;  // shown alone when the menu has no languages
    bool debug_log = false;
    std::string about;   // rich text
    std::function<std::string()> read_packet_size;  // the stored `mtu_fix_v`
    std::function<void(const std::string&)> write_packet_size;
};

// The packet-size choices, and the choice a stored value selects: its number
// when it names one, else the first.
const std::vector<std::string>& packet_size_names();
std::size_t packet_size_choice(const std::string& stored);

// Where the parts of the page lie with `languages` in its language box (page
// coordinates): the tops of the language box, the packet-size box and the
// debug switch, and the about text's area.
struct general_page_layout {
    int language_top = 0;
    int packet_top = 0;
    int debug_top = 0;
    wsl::rect about;
};
general_page_layout lay_out_general_page(std::size_t languages);

class general_settings_page : public object_window {
public:
    explicit general_settings_page(general_page_facts facts);
    ~general_settings_page() override;
    general_settings_page(const general_settings_page&) = delete;
    general_settings_page& operator=(const general_settings_page&) = delete;

    // Creates the page hidden as a child of `dialog`; false with the reason.
    bool create(wsl::hwnd dialog, std::string& error);
    wsl::hwnd window() const { return window_; }

    wsl::lresult on_message(wsl::hwnd window, std::uint32_t message, wsl::wparam w, wsl::lparam l) override;

private:
    void publish_record(wsl::hwnd window);
    void fill_controls();
    void apply();

    general_page_facts facts_;
    settings_page_record record_;  // published on the window; lives as long as the page
    wsl::hwnd window_ = 0;
};

}  // namespace qor
