#pragma once
// The chat's side in the main window: the chat view's text (the welcome
// text, then every line shown since the last "CLEAR"), and the commands of
// the chat's menus: "CLEAR" empties the view, "COPY" puts the lines on the
// clipboard, "PROXY_LOG" sends the chat input to the server's log. GUI
// thread only.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wsl/types.h"

namespace qor {

class chat;

namespace chat_command {
inline constexpr int clear = 110;
inline constexpr int copy = 111;
inline constexpr int proxy_log = 121;
}  // namespace chat_command

class chat_window {
public:
    using log_function = std::function<void(const std::string&)>;

    chat_window(wsl::hwnd dialog, chat& logic, log_function log);

    // Appends the lines taken from the chat at `time_text` to the view.
    void show_lines(std::string_view time_text, const std::vector<std::string>& lines);
    // The view shows the welcome text and the history again.
    void refresh();
    // Runs command `id` of the chat's menus; false for any other id.
    bool run_command(int id);

    const std::string& view_text() const { return view_text_; }

    // The chat input's text as a chat line: its line breaks become "<br>".
    static std::string typed_markup(std::string_view typed);

private:
    void clear();
    void copy() const;
    void send_proxy_log();
    wsl::hwnd control(int id) const;
    void show_view() const;

    wsl::hwnd dialog_;
    chat& chat_;
    log_function log_;
    std::string view_text_;
};

}  // namespace qor
