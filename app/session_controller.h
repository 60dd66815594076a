#pragma once
// The session between a desk and a client, as the main dialog sees it: the
// connect action, the requests that drive the session on the GUI thread,
// the channel status reports, reconnection with growing delays, the watch
// over the traffic, and the end of the session from either side.
//
// Network work runs on a connection thread (session_connector) and on the
// library's threads, which reach the GUI thread only through requests.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/configuration.h"
#include "app/credential_prompt.h"
#include "app/proxy_password.h"
#include "app/session_gate.h"
#include "app/session_host.h"
#include "app/session_state.h"
#include "core/object.h"

namespace qor {

class connection_thread;
class results_poster;
class session_plugins;

// One at a time in a process: its plugins' host is the process's.
class session_controller {
public:
    session_controller(session_host& host, const configuration& config,
                       const command_line_options& options, bool is_client, std::uint64_t window);
    // Ends what still runs: closes the gate, stops the channels and waits for
    // the connection thread.
    ~session_controller();
    session_controller(const session_controller&) = delete;
    session_controller& operator=(const session_controller&) = delete;

    // GUI thread.
    void on_action();
    // Handles a request of the session; false when it is none of them.
    bool handle_request(const std::string& request);
    void on_tick();
    void close_connection();
    // The window is asked to close: true when the dialog may end at once.
    bool close_program();
    int status() const { return state_.connection_status; }
    bool in_connection() const { return state_.in_connection; }

    // Any thread.
    void post_request(std::string request) { host_.post_request(std::move(request)); }
    // A request from the server or the other side (`sender`, for the log).
    // When the request queue is full it is dropped, and the control
    // connection, which carries both, is broken: a flood ends there instead
    // of in the program's memory. Reconnection then takes its course.
    void post_network_request(std::string request, const char* sender);
    void control_activity();
    void peer_activity();
    session_state& state() { return state_; }
    session_host& host() { return host_; }
    const configuration& config() const { return config_; }
    const command_line_options& options() const { return options_; }
    bool is_client() const { return is_client_; }
    // The main window's id.
    std::uint64_t window() const { return window_; }
    // Whether the other side is a legacy program. GUI thread.
    bool old_peer() const { return old_peer_; }
    const std::shared_ptr<session_gate>& gate() const { return gate_; }
    credential_prompts& prompts() { return prompts_; }
    const mirn::object<HTTPTProxyPassword>& proxy_password() const { return proxy_password_; }
    // Rebuilds the transport options for `target` (GUI or connection thread).
    void update_target(const std::string& target);
    // Sends `request` to the other side on the control channel. GUI thread.
    void send_peer_request(const std::string& request);
    // The plugins of the session; their downloads() from any thread.
    session_plugins& plugins() { return *plugins_; }

    // Connection thread: clears the "--get-code" request; true when it was set.
    bool take_get_code();

private:
    void start_connection_thread();
    void connection_thread_ended();
    void set_status(int status);
    void channel_connected();
    void channel_connect_failed();
    // After a failed attempt (`counted`: one more for the count): asks from
    // the tenth on whether to go on, else sets the next attempt's deadline,
    // 2 s later per counted failure.
    void retry_after_failure(bool counted);
    void channel_broken();
    void channel_stopped();
    void peer_answered(bool legacy_peer);
    void peer_closed();
    void stop_peer_channel(std::uint64_t timeout_ms);
    void stop_or_report_stopped(const mirn::object<rptSafeChannel>& channel,
                                std::uint64_t timeout_ms, const char* log_line);
    void check_traffic();
    void release_session_objects();
    // Ends a stopped session: its results to the server, or auto-close.
    void finish_session();
    bool answer_prompt_request(const std::string& request);
    // A session message: a string map from the server, or from the desk with
    // the session id and key (with which the client rejoins). False when the
    // request is none.
    bool take_session_message(const std::string& request);
    // Shows a message box of the server, or queues it while one is open.
    void show_server_box(std::string text);

    session_host& host_;
    const configuration& config_;
    const command_line_options& options_;
    const bool is_client_;
    const std::uint64_t window_;
    session_state state_;
    std::shared_ptr<session_gate> gate_;
    credential_prompts prompts_;
    // The web proxies' credentials, for every tunnel of the session.
    mirn::object<HTTPTProxyPassword> proxy_password_;

    // GUI thread only.
    std::uint64_t reconnect_deadline_ = 0;
    int retry_count_ = 0;
    std::optional<std::uint64_t> channel_up_since_;  // ms; when the channel last connected
    bool connection_up_ = false;
    std::uint64_t session_start_ = 0;     // ms; 0 = the other side never answered
    std::uint64_t connected_ms_ = 0;
    unsigned tick_counter_ = 0;
    bool auto_close_ = false;
    bool view_changed_ = false;
    bool old_peer_ = false;
    std::uint64_t closing_since_ = 0;  // ms; when this side asked the other to end
    std::string end_dialog_;          // markup of the end-of-session dialog
    std::string pending_client_dialog_;  // desk: for the client once it answers
    bool send_transcript_ = false;    // the server asked for the chat transcript
    std::string open_at_end_;         // an http(s) address to open when the session ends
    // The server's message boxes, one at a time: a box's modal loop handles
    // further requests, whose boxes wait here until it is closed.
    bool server_box_showing_ = false;
    std::deque<std::string> waiting_server_boxes_;
    std::unique_ptr<results_poster> results_poster_;
    const std::unique_ptr<session_plugins> plugins_;

    // Any thread: requests from the network are being refused (logged once).
    std::atomic<bool> refusing_requests_{false};

    // Guarded by the library lock.
    std::unique_ptr<connection_thread> thread_;
    bool thread_running_ = false;
    bool get_code_pending_ = false;

    friend class connection_thread;
};

}  // namespace qor
