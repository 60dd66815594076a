#pragma once
// What the plugin host gets from this program: the log, the chat, the
// session's state, language texts, the command line and configuration,
// requests and message boxes through the main dialog. The members that
// plugin threads call never wait for the library lock or the GUI thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/plugin_window_commands.h"
#include "plugins/host/plugin_host_services.h"

namespace qor {

class session_controller;

class plugin_services : public plugin_host_services {
public:
    using taken_down_function = std::function<void(const std::string&, std::optional<int>)>;

    // `taken_down` handles instance_taken_down (the session's plugins).
    plugin_services(session_controller& session, taken_down_function taken_down);

    // Plugin threads.
    void log(const std::string& line) override;
    void plugin_chat(const std::string& text, bool own) override;
    int connection_status() const override;
    std::string translate(const std::string& key) const override;
    const std::vector<std::string>& command_line_arguments() const override;
    std::string configuration_value(const std::string& key) const override;
    void post_request(std::string request) override;
    int message_box(std::int32_t owner, const std::string& text_key,
                    const std::string& caption_key, std::int32_t type) override;
    void layout_changed() override;
    void load_language_files(const std::string& folder, bool overwrite,
                             const std::vector<std::string>& languages) override;
    int window_command(const std::string& caller, const std::string& name, std::string& args) override;
    // Where window commands go; set before any plugin runs.
    void set_window_commands(plugin_window_commands* commands) { window_commands_ = commands; }

    // GUI thread.
    bool is_client() const override;
    bool debug_mode() const override;
    std::int32_t main_window() const override;
    std::string window_status() const override;
    std::string peer_version() const override;
    std::optional<std::map<std::string, std::string>> plugin_options(
        const std::string& name, const std::string& phase) const override;
    void instance_taken_down(const std::string& name, std::optional<int> channel) override;

private:
    session_controller& session_;
    const taken_down_function taken_down_;
    plugin_window_commands* window_commands_ = nullptr;
};

}  // namespace qor
