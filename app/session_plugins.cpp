#include "app/session_plugins.h"

#include "app/session_controller.h"
#include "core/exception.h"
#include "core/library_lock.h"
#include "core/packet.h"
#include "plugins/package_preparer.h"

namespace qor {
namespace {

constexpr std::string_view load_request = "module_plugin_load";
constexpr std::string_view progress_request = "module_plugin_download ";
constexpr std::uint32_t error_box_flags = 0x50030;  // OK, exclamation, foreground, topmost

}  // namespace

session_plugins::session_plugins(session_controller& session) : session_(session) {}

session_plugins::~session_plugins() = default;

plugin_manager& session_plugins::manager() {
    plugin_manager_host& host = *this;
    if (!manager_) manager_ = std::make_unique<plugin_manager>(list_, downloads_, host);
    return *manager_;
}

void session_plugins::channel_connected() {
    if (list_.empty()) {
        check_server_plugins();
    } else {
        manager().post_start_downloads();
    }
}

void session_plugins::check_server_plugins() {
    log("check_server_plugins");
    list_.clear();
    std::shared_ptr<control_rpc> control;
    {
        mirn::library_guard guard;
        control = session_.state().control;
    }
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
    manager().refresh();
    manager().post_start_downloads();
}

bool session_plugins::handle_request(const std::string& request) {
    if (request == load_request) {
        log("<== module_plugin_load");
        want_requested_plugins();
    } else if (request.starts_with(progress_request)) {
        log("==> module_plugin_download");
        show_peer_progress(request.substr(progress_request.size()));
    } else {
        return false;
    }
    return true;
}

void session_plugins::want_requested_plugins() {
    bool downloads_due = false;
    for (plugin_entry& entry : list_.entries()) {
        const auto wanted = list_.wanted().find(entry.name());
        if (wanted != list_.wanted().end() && wanted->second &&
            entry.state == plugin_state::listed) {
            entry.state = plugin_state::wanted;
            downloads_due = true;
        }
    }
    if (downloads_due) manager().post_start_downloads();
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
    if (manager_) manager_->reset_progress();
    list_.clear();
}

void session_plugins::log(const std::string& line) { session_.host().log(line); }

bool session_plugins::is_client() const { return session_.is_client(); }

void session_plugins::send_to_peer(const std::string& request) {
    session_.send_peer_request(request);
}

mirn::object<SRDownloader> session_plugins::current_downloader() const {
    mirn::library_guard guard;
    return session_.state().downloader;
}

bool session_plugins::request_download(const std::string& ticket, std::uint64_t size) {
    const mirn::object<SRDownloader> downloader = current_downloader();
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

}  // namespace qor
