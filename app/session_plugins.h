#pragma once
// The plugins of the program and its sessions: the list the server offers
// (control call 29), the plugin manager that checks and downloads the
// wanted ones, the plugin host that loads and runs them, and the agreement
// with the other side on which run on which channel. GUI thread, except
// where a member says otherwise.

#include <memory>
#include <optional>
#include <string>

#include "app/plugin_manager_window.h"
#include "app/plugin_services.h"
#include "app/plugin_window_commands.h"
#include "app/plugin_window_effects.h"
#include "core/object.h"
#include "plugins/download_records.h"
#include "plugins/host/plugin_host.h"
#include "plugins/host/plugin_protocol.h"
#include "plugins/plugin_list.h"
#include "plugins/plugin_manager.h"
#include "rpt/downloader.h"
#include "rpt/safe_channel.h"

namespace qor {

class session_controller;

class session_plugins : private plugin_manager_host, private plugin_protocol_session {
public:
    explicit session_plugins(session_controller& session);
    ~session_plugins() override;
    session_plugins(const session_plugins&) = delete;
    session_plugins& operator=(const session_plugins&) = delete;

    // The channel to the relay is up: the first time, the server's list is
    // fetched; afterwards the manager goes on with what it was doing.
    void channel_connected();
    // Rebuilds the plugin list from the server's.
    void check_server_plugins();
    // The other side answered: plugins are offered, a current peer is told
    // which plugins this side allows, and the client wants file transfer.
    void peer_connected(bool legacy_peer);
    // Handles a "module_plugin_" request or one the host posted for itself;
    // false when it is none of them.
    bool handle_request(const std::string& request);
    // A plugin button or command-line action; `command` goes to the plugin.
    void button_action(const std::string& name, int control_id, const std::string& command);
    // A command id the person chose in a menu: "menu-event" goes to the
    // plugin that owns it; false when no plugin does.
    bool menu_command(std::uint32_t id);
    // The menus plugins built, for the program's settings menu.
    const plugin_menus& menus() const { return window_effects_.menus(); }
    // The session is being ended from this side: downloads stop.
    void stop_downloads();
    // The session ended: instances go down, progress, list and backlog go.
    void session_stopped();

    // Any thread.
    download_records& downloads() { return downloads_; }
    // Bytes of the other side on a plugin channel (the safe channel's thread).
    void route(int channel, std::string bytes) { host_->route(channel, std::move(bytes)); }
    // The safe channel plugins send on; empty while there is none.
    void set_peer_channel(mirn::object<rptSafeChannel> channel) {
        host_->set_peer_channel(std::move(channel));
    }
    // A chat line for the recording plugin.
    void record_chat(const std::string& line, const std::string& sender);

    const plugin_list& list() const { return list_; }
    plugin_host& host() { return *host_; }
    // Null until the list was first fetched.
    const plugin_manager* manager() const { return manager_.get(); }

private:
    plugin_manager& manager();
    void show_peer_progress(const std::string& payload);
    void instance_taken_down(const std::string& name, std::optional<int> channel);
    mirn::object<SRDownloader> current_downloader() const;

    // plugin_manager_host and plugin_protocol_session
    void log(const std::string& line) override;
    bool is_client() const override;
    void send_to_peer(const std::string& request) override;
    bool request_download(const std::string& ticket, std::uint64_t size) override;
    void cancel_download(const std::string& ticket) override;
    void queue_plugin_load() override;
    void show_error(const std::string& text) override;
    int connection_status() const override;
    std::string peer_version() const override;
    void show_plugin_message(const std::string& key) override;
    void start_downloads() override;

    session_controller& session_;
    download_records downloads_;
    plugin_list list_;
    std::unique_ptr<plugin_manager> manager_;  // made on the GUI thread when first needed
    std::unique_ptr<plugin_manager_window> manager_window_;  // with the manager, goes before it
    plugin_services services_;
    plugin_window_commands window_commands_;  // plugin threads queue, the GUI thread takes
    plugin_window_effects window_effects_;    // GUI thread
    std::unique_ptr<plugin_protocol> protocol_;
    // Last: goes first, while what its instances call back still exists.
    std::unique_ptr<plugin_host> host_;
};

}  // namespace qor
