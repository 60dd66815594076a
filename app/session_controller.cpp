/*
 * Drives a session from the controller's side: requests from the connection thread, the peer
 * channel and the plugins arrive as text in handle_request, which moves connection_status through
 * idle, connecting, waiting, connected, reconnecting and closing. on_tick fires the delayed
 * reconnect, watches the silence of the control link and the peer, sends keep-alives and pings,
 * and stops a close that the other side never answers. Attempts run one at a time on a
 * connection_thread, which reports back only through posted requests. State shared between threads
 * is guarded by mirn::library_guard, and objects are copied out of it before any call on them.
 * Each session ends in channel_stopped, which releases its objects and then runs the end dialog
 * and the results poster.
 */
#include "app/session_controller.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>

#include "app/chat_text.h"
#include "app/connection_params.h"
#include "app/connection_thread.h"
#include "app/remote_commands.h"
#include "app/results_poster.h"
#include "app/session_code.h"
#include "app/session_connector.h"
#include "app/session_message.h"
#include "app/session_plugins.h"
#include "app/session_texts.h"
#include "app/user_settings.h"
#include "core/clock.h"
#include "core/library_lock.h"
#include "core/open_url.h"
#include "core/string_map_packet.h"
#include "core/utf.h"
#include "platform/sys/program_file.h"
#include "platform/wsl/constants.h"
#include "rpt/downloader.h"
#include "rpt/message_transport.h"
#include "rpt/mux.h"
#include "rpt/safe_channel.h"
#include "ui/dialog_texts.h"
#include "ui/language.h"

namespace qor {
namespace {

// on_action cuts the typed code to this many characters before it is decoded.
constexpr std::size_t code_field_limit = 255;
// The wait before the next attempt is retry_count_ times this step: after the third counted
// failure the next attempt comes 6000 ms later.
constexpr std::uint64_t retry_step_ms = 2000;
// A channel that breaks sooner after it came up counts as a failed attempt.
constexpr std::uint64_t steady_channel_ms = 10000;
// From this many counted failures on, every further retry first asks the person.
constexpr int retries_before_question = 10;
// check_traffic reports the peer as down after more than 40 s of silence and repeats the report
// while the silence lasts.
constexpr std::uint64_t peer_silence_s = 40;
constexpr std::uint64_t peer_down_s = 80;
// The control connection is broken after this long without control or peer activity.
constexpr std::uint64_t control_silence_ms = 20000;
// Tick counts: a keep-alive every 40 ticks, a ping to the peer every 80, and the connected clock
// updated every 4.
constexpr unsigned keep_alive_ticks = 40;
constexpr unsigned ping_ticks = 80;
constexpr unsigned clock_ticks = 4;
constexpr std::uint64_t close_answer_limit_ms = 10000;
// Compared as text, character by character, in close_connection: "2.2.1" and an empty version are
// below it, "3.0.4" is not.
constexpr const char* legacy_version_limit = "2.3";

// Formats seconds as hours, minutes and seconds with the hours taken modulo 24: 3725 gives
// "01:02:05" and 90000 gives "01:00:00".
std::string clock_text(std::uint64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / 3600 % 24),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

}  // namespace

session_controller::session_controller(session_host& host, const configuration& config,
                                       const command_line_options& options, bool is_client,
                                       std::uint64_t window)
    : host_(host),
      config_(config),
      options_(options),
      is_client_(is_client),
      window_(window),
      gate_(std::make_shared<session_gate>(*this)),
      auto_close_(options.auto_close),
      plugins_(std::make_unique<session_plugins>(*this)),
      get_code_pending_(options.get_code != 0) {
    // A proxy user or password given on the command line replaces the configured one; each empty
    // option falls back to the configuration on its own.
    proxy_password_ = mirn::object<HTTPTProxyPassword>(new HTTPTProxyPassword(
        *this, options.proxy_user.empty() ? config.proxy_user : options.proxy_user,
        options.proxy_password.empty() ? config.proxy_password : options.proxy_password));
    state_.login_user = options.username;
    state_.login_password = options.password;
    state_.session_messages = options.session_message;
    // On the client the code from the command line fills the code field, so on_action can connect
    // without typing.
    if (is_client) state_.code_text = options.connect_code;
}

// Teardown order matters: clearing in_connection stops new attempts, the open prompts are
// cancelled, stopping the channel and breaking the mux unblock calls in progress, and closing the
// gate makes later sink and recorder calls go nowhere before the threads are waited for.
session_controller::~session_controller() {
    state_.in_connection = false;
    prompts_.cancel_all();
    mirn::object<rptSafeChannel> channel;
    mirn::object<rptSRMux> mux;
    {
        mirn::library_guard guard;
        channel = state_.peer_channel;
        mux = state_.control_connection;
    }
    if (channel) channel->stop(1);
    if (mux) mux->break_connection();
    gate_->close();
    // Waits a bounded time for the channel's thread, so a channel that does not end cannot hold
    // the destructor forever.
    if (channel) channel->wait_thread_end(5000);
    std::unique_ptr<connection_thread> thread;
    {
        mirn::library_guard guard;
        thread = std::move(thread_);
    }
    thread.reset();  // waits for a running attempt, which the closed gate cuts short
    results_poster_.reset();
    release_session_objects();
}

// When the host refuses a request because its queue is full, the first refusal since the last
// accepted request is logged, and every refusal breaks the control connection; an accepted request
// resets the flag.
void session_controller::post_network_request(std::string request, const char* sender) {
    if (host_.offer_request(std::move(request))) {
        refusing_requests_ = false;
        return;
    }
    if (!refusing_requests_.exchange(true)) {
        host_.log(std::string("the request queue is full: refusing the requests of ") + sender +
                  " and closing the connection to the server");
    }
    mirn::object<rptSRMux> mux;
    {
        mirn::library_guard guard;
        mux = state_.control_connection;
    }
    if (mux) mux->break_connection();
}

void session_controller::control_activity() { state_.last_control_activity = host_.now_ms(); }

// Peer traffic counts as control activity too, so a busy peer channel keeps the 20 s control
// watchdog in on_tick from firing.
void session_controller::peer_activity() {
    const std::uint64_t now = host_.now_ms();
    state_.last_peer_activity = now;
    state_.last_control_activity = now;
}

void session_controller::update_target(const std::string& target) {
    host_.log("update_target");
    host_.log("get config str");
    // The parameters are built outside the lock and only stored under it.
    const option_map params =
        make_connection_params(target, config_, read_additional_servers(config_.server), window_);
    {
        mirn::library_guard guard;
        state_.connection_params = params;
    }
    host_.log("update_target done");
}

// Reads and clears the flag in one locked step, so only the first caller gets true.
bool session_controller::take_get_code() {
    mirn::library_guard guard;
    const bool pending = get_code_pending_;
    get_code_pending_ = false;
    return pending;
}

void session_controller::set_status(int status) {
    state_.connection_status = status;
    // Going idle marks the view for a refresh on the next tick.
    if (status == session_status::idle) view_changed_ = true;
}

// The action button: what it does depends on the status, so each status returns on its own branch.
void session_controller::on_action() {
    host_.log("on action");
    const int status = state_.connection_status;
    std::string code;
    {
        mirn::library_guard guard;
        code = state_.code_text.substr(0, code_field_limit);
    }
    if (status == session_status::idle && is_client_ && code.empty()) {
        host_.message_box(xstd::wide_to_utf8(ui::program_language_texts().translate(
                              "cli_dis_IDC_DESCRIPTION_TEXT", false)),
                          "", session_box_flags);
        return;
    }
    if (status == session_status::connecting || status == session_status::desk_connecting) {
        host_.message_box(language_text("CONNECTING_DESCRIPTION"), "", session_box_flags);
        return;
    }
    if (status == session_status::connected || status == session_status::reconnecting) {
        // With not_silent at 0 the connection is closed without asking.
        if (options_.not_silent == 0 ||
            host_.message_box(language_text("DO_DISCONNECT"), language_text("QUESTION"),
                              session_question_flags) == wsl::IDYES) {
            close_connection();
        }
        return;
    }
    if (status == session_status::waiting) {
        close_connection();
        return;
    }
    if (status != session_status::idle) return;
    if (const std::string consent = ui::markup_dialog_text("sos_dialog", sys::program_folder());
        !consent.empty() && host_.show_markup_dialog(consent) != 1) {
        // The start-of-session dialog must be accepted first.
        host_.log("the start-of-session dialog was not accepted: not connecting");
        return;
    }
    // A fresh start: clearing the session id and key makes the connector create or join a new
    // session instead of rejoining.
    reconnect_deadline_ = 0;
    state_.in_connection = true;
    update_target(config_.server);
    {
        mirn::library_guard guard;
        state_.session_id.clear();
        state_.session_key.clear();
        // The client's relay session number comes from its typed code; text that is not a number
        // gives 0, which decodes to a number no session has.
        if (is_client_) state_.session_number = decode_session_code(std::atoi(code.c_str()));
    }
    // Both go through the request queue like the connection thread's reports; channel_start_all
    // then starts the first attempt.
    post_request(is_client_ ? "connection_status 4" : "connection_status 1");
    post_request("channel_start_all");
}

// Returns false only for a request that nothing here takes; the checks run in order, and a branch
// with an empty body has already handled the request in its condition.
bool session_controller::handle_request(const std::string& request) {
    static constexpr std::string_view status_prefix = "connection_status ";
    static constexpr std::string_view version_prefix = "version ";
    if (request.starts_with(status_prefix)) {
        set_status(std::atoi(request.c_str() + status_prefix.size()));
    } else if (request == "co_random_relay_connected") {
        host_.log("Old notification ...");
    } else if (request == "channel_status_connected") {
        channel_connected();
    } else if (request == "channel_status_connect_failed") {
        channel_connect_failed();
    } else if (request == "channel_status_connect_cancelled") {
        // A cancelled attempt during a connection is retried on the next tick, by setting the
        // deadline to now.
        if (!state_.in_connection) {
            channel_stopped();
        } else {
            reconnect_deadline_ = host_.now_ms();
        }
    } else if (request == "channel_status_broken") {
        channel_broken();
    } else if (request == "channel_status_stopped") {
        channel_stopped();
    } else if (request == "channel_start_all") {
        start_connection_thread();
    } else if (request.starts_with(version_prefix)) {
        {
            mirn::library_guard guard;
            state_.peer_version = request.substr(version_prefix.size());
        }
        // The version is stored first, so peer_answered can pass it to the server.
        peer_answered(false);
    } else if (request == "my_intern_connected") {
        peer_answered(false);
    } else if (request == "my_intern_connected_old") {
        peer_answered(true);
    } else if (request == "close_connection") {
        peer_closed();
    } else if (request.starts_with("send_chat_transcript")) {
        send_transcript_ = true;
    } else if (const auto fix = read_adsl_fix(request)) {
        apply_packet_size_fix(*fix);
        host_.log("packet size fix: at most " + std::to_string(fix->max_write) +
                  " bytes per write, level " + std::to_string(fix->level));
    } else if (const auto url = read_open_at_end(request)) {
        // read_open_at_end gives an empty text for an address it refused.
        if (url->empty()) {
            host_.log("open_at_end refused: only http and https addresses are opened");
        } else {
            open_at_end_ = *url;
        }
    } else if ((request.starts_with("module_plugin_") || request.starts_with("plugin_host_")) &&
               plugins_->handle_request(request)) {
    } else if (is_plugin_compatibility_command(request)) {
        plugins_->host().deliver_compatibility_command(request);
    } else if (request == "ping_call") {
        // The other side's keep-alive: the sink counted its arrival already.
    } else if (answer_prompt_request(request)) {
    } else if (!take_session_message(request)) {
        return false;
    }
    return true;
}

void session_controller::start_connection_thread() {
    host_.log("starting connections\n");
    // Declared before the guard, so the finished thread object is destroyed after the lock is
    // released.
    std::unique_ptr<connection_thread> finished;
    mirn::library_guard guard;
    // Only one attempt runs at a time; connection_thread_ended clears the flag when the attempt's
    // run ends.
    if (thread_running_) return;
    finished = std::move(thread_);
    thread_ = std::make_unique<connection_thread>(*this);
    thread_running_ = true;
    thread_->detach();
    // `finished` has left its run; joining it here is immediate.
}

void session_controller::connection_thread_ended() {
    mirn::library_guard guard;
    thread_running_ = false;
}

void session_controller::channel_connected() {
    host_.log("channel connected\n");
    reconnect_deadline_ = 0;
    // The retries start again from 0 only once this channel has held
    // (channel_broken): a peer or relay that breaks every channel at once
    // must not get an immediate new attempt each time.
    channel_up_since_ = host_.now_ms();
    const int status = state_.connection_status;
    // The plugins hear of the channel only when it comes up before the session counts as
    // connected, and only while connecting.
    if (!is_connected_state(status) && state_.in_connection) plugins_->channel_connected();
    if (status == session_status::reconnecting) {
        host_.chat_line(language_text("RECONNECTED_MSG"));
        set_status(session_status::connected);
    }
    // A desk whose channel is up waits in the waiting status until the client answers.
    if (!is_client_ && status == session_status::connecting) {
        set_status(session_status::waiting);
        host_.run_main_actions("join");
        view_changed_ = true;
    }
}

// The first failure outside debug mode switches to debug mode and retries without counting it, so
// with no earlier failures the retry comes at once; in debug mode a failure before the session
// ever connected ends it.
void session_controller::channel_connect_failed() {
    if (!state_.in_connection) {
        channel_stopped();
        return;
    }
    const bool was_debug = host_.debug_mode();
    if (!was_debug) host_.switch_to_debug();
    if (was_debug && !is_connected_state(state_.connection_status)) {
        channel_stopped();
        return;
    }
    retry_after_failure(was_debug);
}

// Example: with retry_count_ at 2 a counted failure makes it 3 and the next attempt 6000 ms from
// now. Once the count reaches 10, a No to the question ends the connection and stops the channel
// instead.
void session_controller::retry_after_failure(bool counted) {
    if (counted) ++retry_count_;
    if (retry_count_ >= retries_before_question &&
        host_.message_box(language_text("RETRY_RECONNECT"), language_text("QUESTION"),
                          session_question_flags) != wsl::IDYES) {
        state_.in_connection = false;
        stop_peer_channel(1);
        return;
    }
    reconnect_deadline_ = host_.now_ms() + static_cast<std::uint64_t>(retry_count_) * retry_step_ms;
}

// A channel that held at least 10 s resets the count and is retried at once; one that broke sooner
// counts as a failure, so after 3 s with a count of 2 the next attempt comes in 6 s.
void session_controller::channel_broken() {
    const int status = state_.connection_status;
    host_.log("handle channel_status_broken, state=" + std::to_string(status));
    if (!state_.in_connection) {
        channel_stopped();
        return;
    }
    if (status == session_status::connected) {
        set_status(session_status::reconnecting);
        view_changed_ = true;
        host_.chat_line(language_text("RECONNECTING_MSG"));
    }
    const std::uint64_t now = host_.now_ms();
    const std::uint64_t held_ms = channel_up_since_ ? now - *channel_up_since_ : 0;
    channel_up_since_.reset();
    if (held_ms >= steady_channel_ms) {
        retry_count_ = 0;
        reconnect_deadline_ = now;
        return;
    }
    retry_after_failure(true);
    // retry_after_failure clears in_connection when the person declines another attempt.
    if (!state_.in_connection) return;
    host_.log("the channel broke " + std::to_string(held_ms) +
              " ms after it connected: the next attempt in " +
              std::to_string(static_cast<std::uint64_t>(retry_count_) * retry_step_ms / 1000) +
              " s");
}

void session_controller::peer_answered(bool legacy_peer) {
    // Later version or connected requests in a connected status change nothing, so this setup runs
    // once per connection.
    if (is_connected_state(state_.connection_status)) return;
    set_status(session_status::connected);
    connection_up_ = true;
    retry_count_ = 0;
    std::shared_ptr<control_rpc> control;
    std::string version;
    {
        mirn::library_guard guard;
        // A legacy peer has no version, and the empty text counts as below "2.3" in
        // close_connection.
        if (legacy_peer) state_.peer_version.clear();
        old_peer_ = legacy_peer;
        control = state_.control;
        version = state_.peer_version;
    }
    if (!is_client_ && control) {
        ignoring_errors(
            [&] { control->peer_version(version, control_rpc::gui_call_timeout_seconds); });
    }
    // The desk sends its session id and key to a current client as a string map.
    if (!is_client_ && !legacy_peer) {
        // The client rejoins with these after a break.
        const session_identity identity = state_.identity();
        mirn::packet packet;
        mirn::push(packet, mirn::string_map{{"m_sid_string", identity.id},
                                            {"m_key_string", identity.key}});
        send_peer_request(packet);
    }
    // A dialog that the server sent for the client before it answered is delivered now, once.
    if (!pending_client_dialog_.empty()) {
        send_peer_request(pending_client_dialog_);
        pending_client_dialog_.clear();
    }
    // A dialog the server already set with an end_dialog message is kept; otherwise the one from
    // the program folder is loaded.
    if (end_dialog_.empty()) end_dialog_ = ui::markup_dialog_text("eos_dialog", sys::program_folder());
    // Start of the connected clock that on_tick adds into connected_ms_ and that finish_session
    // checks.
    session_start_ = host_.now_ms();
    view_changed_ = true;
    host_.run_main_actions("connect");
    plugins_->peer_connected(legacy_peer);
}

void session_controller::peer_closed() {
    close_connection();
    stop_peer_channel(3);
}

void session_controller::send_peer_request(const std::string& request) {
    mirn::object<rptSafeChannel> channel;
    {
        mirn::library_guard guard;
        channel = state_.peer_channel;
    }
    // Without a channel the request is dropped with no log line.
    if (!channel) return;
    try {
        channel->send(peer_request_channel, request);
    } catch (const mirn::exception& e) {
        host_.log("a request to the other side could not be queued: " + e.full_text());
    }
}

void session_controller::stop_peer_channel(std::uint64_t timeout_ms) {
    mirn::object<rptSafeChannel> channel;
    {
        mirn::library_guard guard;
        channel = state_.peer_channel;
    }
    if (channel) channel->stop(timeout_ms);
}

// Three cases by status: idle or closing only stops the channel or fakes its stop report; a status
// that never connected ends the server session and stops the channel; a connected session asks the
// peer to close and waits for its stop, which on_tick forces after close_answer_limit_ms.
void session_controller::close_connection() {
    state_.in_connection = false;
    pending_client_dialog_.clear();
    const int status = state_.connection_status;
    mirn::object<rptSafeChannel> channel;
    std::shared_ptr<control_rpc> control;
    std::string version;
    {
        mirn::library_guard guard;
        channel = state_.peer_channel;
        control = state_.control;
        version = state_.peer_version;
    }
    if (status == session_status::idle || status == session_status::closing) {
        stop_or_report_stopped(channel, 1, "faking force-stop message");
        return;
    }
    // Only the desk ends the session at the server.
    if (!is_client_ && control) {
        ignoring_errors([&] { control->end_session(control_rpc::gui_call_timeout_seconds); });
    }
    plugins_->stop_downloads();
    {
        mirn::library_guard guard;
        state_.downloader = {};
    }
    set_status(session_status::closing);
    if (!is_connected_state(status)) {
        stop_or_report_stopped(channel, 5, "faking stop message");
        return;
    }
    // A desk with a legacy peer sends no close request.
    if (is_client_ || !old_peer_) {
        host_.log("sending close_connection");
        send_peer_request("close_connection");
    }
    // A current peer answers by stopping its side. While reconnecting there
    // is no peer to answer, so this side stops its own channel.
    if ((version < legacy_version_limit || status == session_status::reconnecting) && channel) {
        channel->stop(5);
    }
    // Starts the wait that on_tick limits to close_answer_limit_ms.
    closing_since_ = host_.now_ms();
}

void session_controller::stop_or_report_stopped(const mirn::object<rptSafeChannel>& channel,
                                                std::uint64_t timeout_ms,
                                                const char* log_line) {
    if (channel) {
        channel->stop(timeout_ms);
        return;
    }
    // Without a channel no stop report would come: make one.
    host_.log(log_line);
    post_request("channel_status_stopped");
}

// Every shared object is cleared under the lock, and the mux is broken only after it is released.
void session_controller::release_session_objects() {
    mirn::object<rptSRMux> mux;
    {
        mirn::library_guard guard;
        state_.peer_channel = {};
        plugins_->set_peer_channel({});
        state_.control.reset();
        state_.downloader = {};
        if (state_.message_channel) state_.message_channel->close();
        state_.message_channel = {};
        mux = state_.control_connection;
        state_.control_connection = {};
    }
    if (mux) mux->break_connection();
}

void session_controller::channel_stopped() {
    host_.log("handle channel_status_stopped\n");
    // An idle status means the end was already handled, so repeated stop reports run the end only
    // once.
    if (state_.connection_status == session_status::idle) return;
    state_.in_connection = false;
    reconnect_deadline_ = 0;
    retry_count_ = 0;
    channel_up_since_.reset();
    set_status(session_status::idle);
    closing_since_ = 0;
    release_session_objects();
    host_.log("channel connection closed\n");
    plugins_->session_stopped();
    {
        mirn::library_guard guard;
        state_.code_text.clear();
        state_.peer_version.clear();
        state_.session_number = -1;
    }
    // connected_ms_ holds the time on_tick added up while the session was connected.
    if (connected_ms_ != 0) host_.log("connection broken after " + clock_text(connected_ms_ / 1000) + "\n");
    host_.notify_parent(0, 0);
    host_.refresh_view();
    host_.run_main_actions("disconnect");
    // std::exchange empties the address as it is opened, so it is opened only once.
    if (!open_at_end_.empty()) mirn::open_url(std::exchange(open_at_end_, std::string()), true);
    // Runs before session_start_ and end_dialog_ are reset below, because finish_session reads
    // them.
    finish_session();
    host_.chat_session_ended();
    end_dialog_.clear();
    send_transcript_ = false;
    session_start_ = 0;
    connected_ms_ = 0;
}

void session_controller::finish_session() {
    // A session the peer never answered, or one with neither an end dialog nor a transcript to
    // send, only closes the program when auto_close_ is set.
    if (session_start_ == 0 || (end_dialog_.empty() && !send_transcript_)) {
        if (auto_close_) {
            host_.log("auto close");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            host_.post_close();
        }
        return;
    }
    host_.log("sending comments");
    const std::string chat = host_.chat_transcript();
    std::string dialog_result;
    if (!end_dialog_.empty()) {
        // The dialog gets the transcript twice: as plain text and as it was kept.
        host_.show_markup_dialog(end_dialog_,
                                 {{"@CHAT_TRANSCRIPT_PLAIN@", plain_text(chat)}, {"@CHAT_TRANSCRIPT@", chat}},
                                 &dialog_result);
    }
    mirn::packet transcript;
    if (send_transcript_) {
        mirn::push(transcript, std::string(is_client_ ? "client_chat" : "desk_chat"));
        mirn::push(transcript, mirn::string_map{{"CHAT_TRANSCRIPT_PLAIN", plain_text(chat)},
                                                {"CHAT_TRANSCRIPT", chat}});
    }
    results_poster_.reset();  // a poster of an earlier session has finished by now
    results_poster_ = std::make_unique<results_poster>(*this, dialog_result, transcript, auto_close_);
    results_poster_->detach();
}

bool session_controller::answer_prompt_request(const std::string& request) {
    // take removes the prompt, so each prompt is answered only once.
    auto prompt = prompts_.take(request);
    if (!prompt) return false;
    credential_prompt& record = *prompt->second;
    // A result of 0 means the host showed no dialog.
    if (const int asked = host_.ask_credentials(record); asked != 0) {
        answer_prompt(record, asked);
        return true;
    }
    // Without a dialog the prompt answers with the credentials it was given,
    // or cancels without them. Credentials that were refused are not offered
    // again: there is no one to ask for others.
    const bool known = !record.user.empty() && !record.password.empty() && !record.retry;
    host_.log(prompt->first + ": no password dialog in this build, answering " +
              (known ? "with the given credentials"
                     : record.retry ? "Cancel: the given credentials were refused" : "Cancel"));
    answer_prompt(record, known ? wsl::IDOK : wsl::IDCANCEL);
    return true;
}

bool session_controller::take_session_message(const std::string& request) {
    const std::optional<session_message> m = read_session_message(request);
    // A request that is no session message makes handle_request return false.
    if (!m) return false;
    switch (m->what) {
    case session_message::kind::identity:
        if (!is_client_) {
            // The desk's rejoin credentials are its own, from the server.
            host_.log("ignoring a session id and key sent to the desk");
            break;
        }
        host_.log("got sid string");
        {
            mirn::library_guard guard;
            state_.session_id = m->id;
            state_.session_key = m->key;
            // From now on client_join joins with this id and key rather than a number.
            state_.session_number = -1;
        }
        // The command-line messages are sent here, as send_session_messages also sends the id and
        // key just stored.
        send_session_messages(*this);
        break;
    case session_message::kind::client_dialog:
        // The desk keeps a dialog for the client until the client answers.
        if (!is_client_ && m->for_client) pending_client_dialog_ = request;
        break;
    case session_message::kind::end_dialog:
        end_dialog_ = m->dialog;
        break;
    case session_message::kind::notice:
        // The connection closes before the line and box are shown.
        if (m->ends_session) close_connection();
        if (!m->chat_line.empty()) host_.chat_line(m->chat_line);
        if (m->message_box) show_server_box(m->text);
        break;
    case session_message::kind::nothing:
        break;
    }
    return true;
}

void session_controller::show_server_box(std::string text) {
    // More waiting boxes than anyone reads are dropped, with a line saying so.
    static constexpr std::size_t max_waiting_boxes = 8;
    // With 8 boxes waiting, a ninth message is dropped.
    if (waiting_server_boxes_.size() >= max_waiting_boxes) {
        host_.log("a message of the server dropped: too many wait to be shown");
        return;
    }
    waiting_server_boxes_.push_back(std::move(text));
    if (server_box_showing_) return;  // the open box's loop shows it next
    server_box_showing_ = true;
    while (!waiting_server_boxes_.empty()) {
        const std::string next = std::move(waiting_server_boxes_.front());
        waiting_server_boxes_.pop_front();
        host_.message_box(next, language_text("MSG_FROM_CFPX"), wsl::MB_OK);
    }
    server_box_showing_ = false;
}

void session_controller::on_tick() {
    ++tick_counter_;
    const std::uint64_t now = host_.now_ms();
    // A deadline of 0 means no reconnect is scheduled; it fires once and is cleared.
    if (reconnect_deadline_ != 0 && now >= reconnect_deadline_) {
        reconnect_deadline_ = 0;
        // Skipped when the connection was ended while waiting.
        if (state_.in_connection) post_request("channel_start_all");
    }
    const int status = state_.connection_status;
    if (is_connected_state(status)) check_traffic();
    if (status == session_status::closing && closing_since_ != 0 &&
        now > closing_since_ + close_answer_limit_ms) {
        // The other side never stopped the channel: stop it here, so that a
        // session always ends.
        closing_since_ = 0;
        host_.log("the other side did not answer the end of the session: stopping the channel");
        stop_peer_channel(1);
    }

    std::shared_ptr<control_rpc> control;
    mirn::object<rptSRMux> mux;
    {
        mirn::library_guard guard;
        control = state_.control;
        mux = state_.control_connection;
    }
    // The timestamp is reset, so the break and its log line come at most once per 20 s of silence.
    if (control && now > state_.last_control_activity + control_silence_ms) {
        state_.last_control_activity = now;
        host_.log("lost ping on rpc - disconnecting ...");
        if (mux) mux->break_connection();
    }
    // tick_counter_ is incremented first, so the first keep-alive goes on tick 40; its errors are
    // ignored.
    if (tick_counter_ % keep_alive_ticks == 0 && control) {
        try {
            control->keep_alive();
        } catch (const mirn::exception&) {
        }
    }
    // Legacy peers get no pings.
    if (tick_counter_ % ping_ticks == 0 && !old_peer_ && is_connected_state(status)) {
        send_peer_request("ping_call");
    }
    // The clock adds the time since session_start_ and moves the start to now, so only connected
    // ticks count.
    if (tick_counter_ % clock_ticks == 0 && is_connected_state(status) && session_start_ != 0) {
        connected_ms_ += now - session_start_;
        session_start_ = now;
    }
    // Many changes between ticks cause only one refresh.
    if (view_changed_) {
        view_changed_ = false;
        host_.refresh_view();
    }
}

void session_controller::check_traffic() {
    const std::uint64_t now = host_.now_ms();
    // std::min keeps the subtraction from underflowing when the last activity is later than now.
    std::uint64_t silent = (now - std::min(now, state_.last_peer_activity.load())) / 1000;
    // Trace: after 45 s of silence the connection counts as down, silence is taken as 80 and the
    // down line shows; the last activity is set 41 s back, so the line comes again after about 39
    // more silent seconds, and the first tick with at most 40 s of silence shows the up line.
    if (silent > peer_silence_s && connection_up_) {
        connection_up_ = false;
        silent = peer_down_s;
    }
    if (silent >= peer_down_s) {
        host_.chat_line(language_text("CONNECTION_DOWN"));
        state_.last_peer_activity = now - (peer_silence_s + 1) * 1000;
    } else if (silent <= peer_silence_s && !connection_up_) {
        connection_up_ = true;
        host_.chat_line(language_text("CONNECTION_UP"));
    }
}

bool session_controller::close_program() {
    const int status = state_.connection_status;
    // The question is asked only with not_silent at 1, during a connection that is not already
    // closing.
    if (state_.in_connection && options_.not_silent == 1 && status != session_status::closing &&
        host_.message_box(language_text("DO_CLOSE_DISCONNECT"), language_text("QUESTION"),
                          session_question_flags) != wsl::IDYES) {
        return false;
    }
    // With auto_close_ set, finish_session closes the program once the session has ended.
    auto_close_ = true;
    close_connection();
    // True only when the status before the call was not a connected one.
    return !is_connected_state(status);
}

}  // namespace qor
