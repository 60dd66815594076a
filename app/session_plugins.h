#pragma once
// The plugins of a session as far as this program prepares them: the list
// the server offers (control call 29), the plugin manager that checks and
// downloads the wanted ones, and the requests about them from the other
// side. GUI thread, except downloads(), which the downloader's sink reaches
// from the network thread.

#include <memory>
#include <string>

#include "core/object.h"
#include "plugins/download_records.h"
#include "plugins/plugin_list.h"
#include "plugins/plugin_manager.h"
#include "rpt/downloader.h"

namespace qor {

class session_controller;

class session_plugins : private plugin_manager_host {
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
    // Handles a "module_plugin_" request; false when it is none it knows.
    bool handle_request(const std::string& request);
    // The session is being ended from this side: downloads stop.
    void stop_downloads();
    // The session ended: progress and list are dropped.
    void session_stopped();

    // Any thread.
    download_records& downloads() { return downloads_; }

    const plugin_list& list() const { return list_; }
    // Null until the list was first fetched.
    const plugin_manager* manager() const { return manager_.get(); }

private:
    plugin_manager& manager();
    void show_peer_progress(const std::string& payload);
    void want_requested_plugins();
    mirn::object<SRDownloader> current_downloader() const;

    // plugin_manager_host
    void log(const std::string& line) override;
    bool is_client() const override;
    void send_to_peer(const std::string& request) override;
    bool request_download(const std::string& ticket, std::uint64_t size) override;
    void cancel_download(const std::string& ticket) override;
    void queue_plugin_load() override;
    void show_error(const std::string& text) override;

    session_controller& session_;
    download_records downloads_;
    plugin_list list_;
    std::unique_ptr<plugin_manager> manager_;  // made on the GUI thread when first needed
};

}  // namespace qor
