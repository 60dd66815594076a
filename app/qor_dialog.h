#pragma once
// CQORDialog: the program's one main dialog. It decides the role, reads the
// configuration and the command line, runs the start actions, owns the GUI
// watchdog and the notifications to an embedding process, and handles the
// ways the program is asked to close. Everything in it runs on the GUI
// thread (the thread that calls run), except where a member says otherwise.
// The session itself is the session controller's; the dialog gives it the
// services of the window (session_host).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_log.h"
#include "app/command_line.h"
#include "app/chat.h"
#include "app/chat_window.h"
#include "app/debug_chat_log.h"
#include "app/configuration.h"
#include "app/console_front_end.h"
#include "app/gui_watchdog.h"
#include "app/logo_download.h"
#include "app/main_window_face.h"
#include "app/main_window_forms.h"
#include "app/main_window_menus.h"
#include "app/main_window_requests.h"
#include "app/parent_notifier.h"
#include "app/request_queue.h"
#include "app/role.h"
#include "app/session_chat_link.h"
#include "app/session_host.h"
#include "app/touch_pad.h"
#include "core/limited_log.h"
#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"

namespace qor {

inline constexpr std::uintptr_t gui_timer_id = 1607;
inline constexpr std::uint32_t gui_timer_period_ms = 250;
// The chat lines one GUI step shows at most (the rest wait for the next).
inline constexpr std::size_t chat_lines_per_step = 2000;
// Posted by the console front-end when a line was typed.
inline constexpr std::uint32_t console_input_message = 0x8001;  // WM_APP + 1
// Posted when the session shows a status text.
inline constexpr std::uint32_t status_text_message = 0x8002;  // WM_APP + 2
inline constexpr wsl::lresult dialog_result_closed = 2;

class session_controller;

class CQORDialog : public session_host {
public:
    // Detects the role from `program_path` (asking with a message box when
    // the name decides nothing) and selects the per-user settings folder.
    // `arguments` are the program's arguments from the second on.
    CQORDialog(const std::string& program_path, std::vector<std::string> arguments,
               app_log& log);
    ~CQORDialog() override;
    CQORDialog(const CQORDialog&) = delete;
    CQORDialog& operator=(const CQORDialog&) = delete;

    // Creates the dialog window, runs the GUI start and the modal loop until
    // the dialog ends; returns its result. The window is destroyed after.
    wsl::lresult run();

    // Applies the start actions of target "main" for `event`.
    // Sends (code, value) to the embedding process; false when notifications
    // are off or the send failed (which turns them off). Any thread.
    bool notify_parent(std::uint32_t code, std::uint32_t value) override;

    // The session's services (session_host).
    void log(const std::string& text) override { log_.write(text); }
    void post_request(std::string request) override { requests_.post(std::move(request)); }
    bool offer_request(std::string request) override { return requests_.offer(std::move(request)); }
    int message_box(const std::string& text, const std::string& caption,
                    std::uint32_t flags) override;
    int show_markup_dialog(const std::string& markup,
                           const std::vector<std::pair<std::string, std::string>>& replacements,
                           std::string* results) override;
    int ask_credentials(credential_prompt& prompt) override;
    void show_status(const std::string& text) override;
    bool debug_mode() const override { return log_.is_debug(); }
    void switch_to_debug() override;
    void run_main_actions(std::string_view event) override;
    void chat_line(const std::string& text) override;
    void plugin_chat(const std::string& text, bool own) override { chat_->show_notice(text, own); }
    const std::vector<std::string>& arguments() const override { return arguments_; }
    void chat_received(std::string_view bytes) override { chat_->received(bytes); }
    std::string chat_transcript() override { return chat_->transcript(); }
    void chat_session_ended() override;
    void refresh_view() override;
    void post_close() override;
    std::string window_status() const override;

    bool is_client = true;
    std::string window_class;  // "QORClientGlim" or "QORDeskGlim"

    const command_line_options& options() const { return options_; }
    const configuration& config() const { return config_; }
    const main_window_requests& window_requests() const { return window_requests_; }
    wsl::hwnd window() const { return window_; }

private:
    wsl::lresult run_window();
    wsl::lresult window_proc(wsl::hwnd window, std::uint32_t message, wsl::wparam w,
                             wsl::lparam l);
    bool pre_translate(const wsl::msg& message);
    // The window's own keys (main_window_keys.h); true when one was used.
    bool on_key(const wsl::msg& message);
    // Escape: closes the program, asking first during a session.
    void on_escape();
    // "Enable Debug Log": the log switches to debug mode once.
    void enable_debug_log();
    // "Log": the log in the desktop's viewer.
    void show_log();
    void gui_start();
    void load_languages();
    bool start_dialog_accepted();
    void start_watchdog();
    void on_timer(wsl::wparam id);
    // The window's own system commands (iconize, minimize, restore); false
    // for those the default processing handles.
    bool on_syscommand(wsl::wparam command);
    // WM_COMMAND from the controls and the menus.
    void on_command(int id, int code);
    // The menus of the GUI start: the language menu, the system menu's entries.
    void build_menus();
    // A right click on a skinned control at `screen`.
    void on_context_menu(int control, wsl::point screen);
    // The controls of the window, their skins and texts.
    void create_controls();
    // The action button: the session's action, when a relay is configured.
    void on_action_button();
    // The client's touch pad, shown at once when the start asked for it.
    void create_touch_pad();
    // The end-session button: asks first when the session is up.
    void on_end_session_button();
    void send_chat_input();
    void take_status_text();
    // The "logo" start action: a file at once, a web address downloaded
    // first and loaded on a later tick.
    void show_logo(const std::string& value);
    void take_downloaded_logo();
    // Shows the view of the session state and the form, then tells plugins
    // when the window's status changed.
    void refresh_face(bool texts_changed = false);
    void on_logoff();
    void request_close();
    void close();
    void end_dialog();
    void take_request();
    // Moves queued chat lines into the views: at most `most` at a time, so
    // that a flood from the other side cannot hold up the GUI thread.
    void show_chat(std::size_t most = chat_lines_per_step);
    // Sends the lines typed on the console.
    void take_console_input();
    void start_session();
    void apply_relay_option();
    bool relay_is_configured() const;
    void explain_missing_relay();

    const std::vector<std::string> arguments_;
    app_log& log_;
    // The requests' lines: texts from the server and the peer, so a flood of
    // them must not flood the log. Enough for every request of a busy session.
    mirn::limited_log request_log_{"requests", [this](const std::string& line) { log(line); },
                                   20, 200};
    command_line_options options_;
    configuration config_;
    main_window_requests window_requests_;
    parent_notifier notifier_;
    std::mutex notifier_lock_;  // guards notifier_: the session notifies from its threads
    request_queue requests_;
    session_chat_link chat_link_;
    std::unique_ptr<session_chat_recorder> chat_recorder_;  // outlives chat_, which holds it
    std::unique_ptr<chat> chat_;  // made with the role, before any thread can reach it
    std::unique_ptr<console_front_end> console_;
    std::string console_code_;  // the session code the console showed last
    std::unique_ptr<gui_watchdog> watchdog_;
    wsl::hwnd window_ = 0;
    std::unique_ptr<main_window_face> face_;  // from the GUI start
    std::unique_ptr<main_window_layout> layout_;  // from the GUI start, with face_
    std::unique_ptr<touch_pad> touch_pad_;    // the client's, from the GUI start, hidden until asked for
    std::vector<std::string> language_entries_;  // the language menu's entries
    ui::menu language_menu_;                     // from the GUI start, the current language checked
    std::unique_ptr<chat_window> chat_window_;   // from the GUI start
    std::unique_ptr<debug_chat_log> debug_chat_;  // from the GUI start
    std::mutex status_lock_;                     // guards status_text_
    std::string status_text_;                    // the session's last status text
    // Last: ended before what they use.
    std::unique_ptr<logo_download> logo_download_;  // the latest, GUI thread
    std::unique_ptr<session_controller> session_;
};

// The process's main dialog while it runs, else null. GUI thread only.
CQORDialog* main_dialog();

}  // namespace qor
