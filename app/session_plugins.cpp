/*
 * Keeps a session's plugins: the server's plugin list, the instances run by the plugin host, the
 * peer protocol that settles plugins with the other side, and a manager built on first use that
 * downloads packages. The session calls in when the channel connects, when the peer answers, for
 * requests and at stop. Plugins reach back through services_, whose callbacks route instance
 * teardown, window commands and dock effects here. Library data (the control channel, the
 * downloader, the peer's version) is copied under the library lock and used outside it. Window
 * commands are queued and then applied on the GUI thread when the apply request is handled.
 */
#include "app/session_plugins.h"

#include "app/session_controller.h"
#include "app/session_texts.h"
#include "core/exception.h"
#include "core/library_lock.h"
#include "core/packet.h"
#include "plugins/host/plugin.h"
#include "plugins/host/plugin_events.h"
#include "plugins/package_preparer.h"

namespace qor {
namespace {

constexpr std::string_view load_request = "module_plugin_load";
constexpr std::string_view progress_request = "module_plugin_download ";
constexpr std::uint32_t error_box_flags = 0x50030;    // OK, exclamation, foreground, topmost
constexpr std::uint32_t plugin_box_flags = 0x50000;   // OK, foreground, topmost
// The plugin a client always wants with a current peer.
constexpr const char* file_transfer_plugin = "file_transfer";
constexpr const char* recording_plugin = "recording";

}  // namespace

// The callbacks use host_, which is only created in the body, so services_ and the window parts
// must not call them during construction.
session_plugins::session_plugins(session_controller& session)
    : session_(session),
      services_(session, [this](const std::string& name, std::optional<int> channel) {
          instance_taken_down(name, channel);
      }),
      window_commands_([this](const std::string& caller) { return host_->allocate_command_ids(caller, 1); },
                       [this] { services_.post_request(plugin_window_commands::apply_request); }),
      window_effects_([this](const std::string& line) { log(line); }, dock_hooks{
          [this](const std::string& name) {
              const std::shared_ptr<plugin> instance = host_->instance(name);
              return instance != nullptr && instance->connected();
          },
          [this](const std::string& name, const std::string& packet) { host_->deliver_event(name, packet); },
          [this] { services_.layout_changed(); }}) {
    services_.set_window_commands(&window_commands_);
    plugin_protocol_session& protocol_session = *this;
    host_ = std::make_unique<plugin_host>(services_);
    // protocol_ takes a reference to *host_, so it has to be built after it.
    protocol_ = std::make_unique<plugin_protocol>(list_, *host_, protocol_session);
}

session_plugins::~session_plugins() = default;

plugin_manager& session_plugins::manager() {
    plugin_manager_host& host = *this;
    // The manager and its window are made together on first use; stop_downloads and
    // session_stopped skip them while they do not exist yet.
    if (!manager_) {
        manager_ = std::make_unique<plugin_manager>(list_, downloads_, host);
        manager_window_ = std::make_unique<plugin_manager_window>(*manager_);
    }
    return *manager_;
}

void session_plugins::channel_connected() {
    // An empty list means the server's plugins were never read or were cleared at stop, so they
    // are fetched; otherwise only the downloads of the known list resume.
    if (list_.empty()) {
        check_server_plugins();
    } else {
        manager().post_start_downloads();
    }
}

void session_plugins::check_server_plugins() {
    log("check_server_plugins");
    list_.clear();
    protocol_->forget_session();
    std::shared_ptr<control_rpc> control;
    {
        mirn::library_guard guard;
        control = session_.state().control;
    }
    // With no control channel or a failed read the list stays empty, so the next channel_connected
    // asks the server again.
    if (!control) return;
    std::vector<mirn::string_map> descriptions;
    try {
        descriptions =
            read_server_plugins(control->call(29, {}, control_rpc::gui_call_timeout_seconds));
    } catch (const mirn::exception& e) {
        log("the server's plugin list could not be read: " + e.full_text());
        return;
    } catch (const control_rpc::exception& e) {
        log("the server refused its plugin list: error " + std::to_string(e.code()));
        return;
    }
    list_.add_server_plugins(descriptions, local_flavor, recorded_package_path,
                             [this](const std::string& line) { log(line); });
    protocol_->list_rebuilt();
    manager().refresh();
    manager().post_start_downloads();
}

void session_plugins::peer_connected(bool legacy_peer) {
    host_->update_gui_status(0xFFFFFFFF, 0);
    host_->deliver_to_libraries(make_event(
        "gui-status", static_cast<std::uint32_t>(session_.status())));
    // Plugins named by the command line's start actions are marked as wanted before the load
    // request is queued.
    for (const std::string& target : session_.options().start_actions.plugin_targets()) {
        protocol_->set_wanted(target, true);
    }
    // Only a client with a current peer sends the names of its listed plugins and asks for file
    // transfer.
    if (!legacy_peer && session_.is_client()) {
        std::vector<std::string> names;
        for (const plugin_entry& entry : list_.entries()) names.push_back(entry.name());
        send_to_peer(plugin_messages::encode_check(names));
        protocol_->set_wanted(file_transfer_plugin, true);
    }
    // The load runs later, once the GUI thread handles the queued request, after all the marking
    // above.
    queue_plugin_load();
}

bool session_plugins::handle_request(const std::string& request) {
    if (request == plugin_window_commands::apply_request) {
        const auto main_window = static_cast<wsl::hwnd>(services_.main_window());
        // Takes every queued window command and applies each one to the main window.
        for (const window_command& command : window_commands_.take()) window_effects_.apply(command, main_window);
        return true;
    }
    if (request.starts_with(progress_request)) {
        log("==> module_plugin_download");
        // The payload after the prefix holds two 32-bit counts, total and then done, and is read
        // in that order.
        show_peer_progress(request.substr(progress_request.size()));
        return true;
    }
    // The protocol gets the request first and the host only when the protocol declines it; false
    // when neither takes it.
    return protocol_->handle(request) || host_->handle_request(request);
}

void session_plugins::button_action(const std::string& name, int control_id,
                                    const std::string& command) {
    protocol_->button_action(name, control_id, command);
}

bool session_plugins::menu_command(std::uint32_t id) {
    const auto owner = host_->command_owner(id);
    // An id with no owning plugin is left to the caller.
    if (!owner) return false;
    host_->deliver_event(*owner, make_event("menu-event", static_cast<std::int32_t>(id)));
    return true;
}

void session_plugins::show_peer_progress(const std::string& payload) {
    mirn::packet packet = payload;
    try {
        const auto total = mirn::pop<std::int32_t>(packet);
        const auto done = mirn::pop<std::int32_t>(packet);
        manager().show_peer_progress(total, done);
    } catch (const mirn::exception& e) {
        log("a progress report of the other side could not be read: " + e.full_text());
    }
}

void session_plugins::stop_downloads() {
    if (manager_) manager_->cancel_downloads();
}

void session_plugins::session_stopped() {
    // Takes down instances, resets progress and forgets both the list and the protocol's session,
    // so the next channel_connected reads the server's list again.
    host_->take_down("");
    if (manager_) manager_->reset_progress();
    list_.clear();
    protocol_->forget_session();
    host_->clear_backlog();
}

void session_plugins::record_chat(const std::string& line, const std::string& sender) {
    host_->deliver_event(recording_plugin,
                         make_event("plugin-command", "QORGlint", "record-data", "chat", sender, line));
}

void session_plugins::instance_taken_down(const std::string& name, std::optional<int> channel) {
    // The other side hears of the teardown only while connected, and without a channel number the
    // message lists no channel; the protocol is told in either case.
    if (is_connected_state(session_.status())) {
        std::vector<plugin_messages::channel> down;
        if (channel) down.push_back({name, *channel});
        send_to_peer(plugin_messages::encode_channels(plugin_messages::down_prefix, down));
    }
    protocol_->instance_taken_down(name);
}

void session_plugins::log(const std::string& line) { session_.host().log(line); }

bool session_plugins::is_client() const { return session_.is_client(); }

void session_plugins::send_to_peer(const std::string& request) {
    session_.send_peer_request(request);
}

mirn::object<SRDownloader> session_plugins::current_downloader() const {
    mirn::library_guard guard;
    // Copied under the library lock; callers treat a null downloader as failure.
    return session_.state().downloader;
}

bool session_plugins::request_download(const std::string& ticket, std::uint64_t size) {
    const mirn::object<SRDownloader> downloader = current_downloader();
    // False when there is no downloader or when the request throws, in which case the error is
    // logged.
    if (!downloader) return false;
    try {
        downloader->download(ticket, size);
    } catch (const mirn::exception& e) {
        log("the download of " + ticket + " could not be requested: " + e.full_text());
        return false;
    }
    return true;
}

void session_plugins::cancel_download(const std::string& ticket) {
    const mirn::object<SRDownloader> downloader = current_downloader();
    if (!downloader) return;
    try {
        downloader->cancel(ticket);
    } catch (const mirn::exception& e) {
        log("the server could not be told to stop " + ticket + ": " + e.full_text());
    }
}

void session_plugins::queue_plugin_load() { session_.post_request(std::string(load_request)); }

void session_plugins::show_error(const std::string& text) {
    session_.host().message_box(text, "Error", error_box_flags);
}

int session_plugins::connection_status() const { return session_.status(); }

std::string session_plugins::peer_version() const {
    // Copied under the library lock, like the other state the session shares with library threads.
    mirn::library_guard guard;
    return session_.state().peer_version;
}

void session_plugins::show_plugin_message(const std::string& key) {
    session_.host().message_box(language_text(key), "", plugin_box_flags);
}

void session_plugins::start_downloads() { manager().post_start_downloads(); }

}  // namespace qor
