/*
 * Runs one connection attempt on the connection thread. It sets up the multiplexed channels, then
 * either logs the desk in and creates or rejoins its session, or makes the client join, and
 * finally starts or reconnects the safe channel to the other side. Fields of session_state shared
 * with other threads are read and written under mirn::library_guard. Results reach the controller
 * only as posted requests: a failure during a rejoin posts channel_status_connect_failed so the
 * controller schedules another attempt, and any other failure posts close_connection and shows the
 * error in a message box.
 */
#include "app/session_connector.h"

#include <cstdio>
#include <memory>

#include "app/control_link.h"
#include "app/desk_login.h"
#include "app/session_code.h"
#include "app/session_controller.h"
#include "app/session_plugins.h"
#include "app/session_sinks.h"
#include "app/peer_channel_factory.h"
#include "app/session_texts.h"
#include "core/format.h"
#include "core/person_output.h"
#include "core/library_lock.h"
#include "core/packet.h"
#include "core/string_map_packet.h"
#include "rpt/message_transport.h"
#include "rpt/safe_channel.h"
#include "ui/language.h"

namespace qor {
namespace {

constexpr int broken_connection_code = 22015;
constexpr int no_session_code = 16;
constexpr int peer_control_channel = -2;
constexpr const char* initial_message = "version 3.0.4";

// Copies the shared pointer under the library lock, so the caller keeps the control object alive
// even if release_session_objects resets state.control meanwhile.
std::shared_ptr<control_rpc> current_control(session_state& state) {
    mirn::library_guard guard;
    return state.control;
}

}  // namespace

void session_connector::run() {
    session_host& host = session_.host();
    session_state& state = session_.state();
    host.log("ConnectionThreadClass::run");
    // close_connection and the destructor clear in_connection; an attempt that starts after that
    // does nothing.
    if (!state.in_connection) {
        host.log("ignore - not in connection");
        return;
    }
    bool rejoin = false;
    {
        mirn::library_guard guard;
        // A stored session id means a session was already created or joined, so this run restores
        // it after a break instead of making a new one, and the "connecting" status text is not
        // shown again.
        rejoin = !state.session_id.empty();
    }
    if (!rejoin) host.show_status(language_text("CONNECTING_DESCRIPTION"));

    std::string message;
    try {
        establish_mux_channels(session_, false);
        const std::shared_ptr<control_rpc> control = current_control(state);
        if (!session_.is_client()) {
            // False means the login prompt was cancelled: the connection closes with no error box,
            // because this returns before any message is set.
            if (!desk_login_and_session(*control, rejoin)) {
                session_.post_request("close_connection");
                return;
            }
        } else {
            client_join(*control);
        }
        start_peer_channel(*control);
        host.log("success");
    } catch (const control_rpc::exception& e) {
        // Each catch only sets the text and decides whether to retry; what to post is chosen once,
        // below.
        message = control_error_message(e.code());
        // The server no longer knows the session: retrying cannot bring it
        // back. Said in the words of each role: the desk never typed a code.
        if (e.code() == no_session_code && rejoin) {
            message = language_text(session_.is_client() ? "ERROR_E_SESSION_LOST_CLIENT"
                                                         : "ERROR_E_SESSION_LOST_DESK");
            rejoin = false;
        }
    } catch (const mirn::exception& e) {
        message = e.full_text();
        // The broken-connection error is retried while in_connection still holds, even when this
        // was a first attempt and not a rejoin; any other library error ends the connection.
        if (e.code() == broken_connection_code) rejoin = state.in_connection;
    } catch (const std::string& text) {
        // create_session throws its translated error text as a std::string, which lands here.
        message = text;
    } catch (...) {
        message = "Network error";
    }
    // The message stays empty only when every step succeeded.
    if (message.empty()) return;
    host.log(message);
    // A rejoin that failed leaves the session in place; the controller decides when to try again.
    if (rejoin) {
        session_.post_request("channel_status_connect_failed");
        return;
    }
    session_.post_request("close_connection");
    // The close request is posted before the box, so the box does not hold it back.
    host.message_box(message, session_error_caption, session_error_flags);
}

bool session_connector::desk_login_and_session(control_rpc& control, bool rejoin) {
    session_state& state = session_.state();
    bool required = false;
    try {
        // An error from this call counts as no login required.
        required = control.login_required();
    } catch (const control_rpc::exception&) {
    }
    if (required && !desk_login(session_).run(control, rejoin)) return false;
    // The flag is set only after desk_transport_options returns, so a call that throws is made
    // again on the next run; being static, it is shared by every session in the process. A
    // non-numeric port gives 0 through atoi.
    static std::atomic<bool> transport_options_sent{false};  // once per process
    if (!transport_options_sent) {
        const configuration& config = session_.config();
        control.desk_transport_options(
            static_cast<std::uint16_t>(std::atoi(config.http_tunnel_port.c_str())),
            config.use_http, config.use_https);
        transport_options_sent = true;
    }
    if (rejoin) {
        std::string id;
        {
            mirn::library_guard guard;
            id = state.session_id;
        }
        control.rejoin(id);
        control.session_ready();
        return true;
    }
    create_session(control);
    return true;
}

void session_connector::create_session(control_rpc& control) {
    session_state& state = session_.state();
    session_host& host = session_.host();
    created_session created;
    try {
        // A failed create tells the parent window and throws the translated text, which run
        // reports and answers with close_connection.
        created = control.create_session();
    } catch (const control_rpc::exception& e) {
        host.notify_parent(0x8000, 0);
        throw control_error_message(e.code());
    }
    control.session_ready();
    // The code carries a random nibble, so the same session number yields a different code on each
    // create.
    const std::string code = std::to_string(encode_session_code(created.number));
    {
        mirn::library_guard guard;
        state.session_number = created.number;
        state.session_id = created.id;
        state.session_key = created.key;
        state.code_text = code;
    }
    host.log((mirn::format("proxy will relay ports: %1%-%2% (%3%) in session %4%\n") %
              created.second % created.number % code % created.id)
                 .str());
    ignoring_errors([&] { control.announce_code(code); });
    // take_get_code is true only once per controller, so the code file and the line for the person
    // are written only for the first session created.
    if (session_.take_get_code()) {
        write_code_file(code, created.id);
        mirn::tell_person("session code " + code + " (the client joins with --connect " + code + ")");
    }

    int first = 0;
    int second = 0;
    char rest = 0;
    // An id such as "12:34" passes 12 and then 34 to the parent; sscanf returns 2, or 3 with
    // trailing text, and an id in any other form sends neither number.
    if (std::sscanf(created.id.c_str(), "%d:%d%c", &first, &second, &rest) >= 2) {
        host.notify_parent(16, static_cast<std::uint32_t>(first));
        host.notify_parent(32, static_cast<std::uint32_t>(second));
    }
    const std::string& notification = session_.options().proxy_notification;
    if (!notification.empty()) {
        host.log("making proxy notification");
        // The notification text is the code as "CODE=<code>&" followed by the configured
        // notification.
        const std::string text = "CODE=" + code + "&" + notification;
        if (!ignoring_errors([&] { control.proxy_notification(text); })) host.log("notsupported");
    }
    send_session_messages(session_);
}

void session_connector::write_code_file(const std::string& code, const std::string& session_id) {
    const std::string& file_name = session_.options().output_file;
    if (file_name.empty()) return;
    std::FILE* file = std::fopen(file_name.c_str(), "w");
    if (file == nullptr) {
        session_.host().log("the session code could not be written to " + file_name);
        return;
    }
    // A code of 123456 and an id of "12:34" write the line "123456 12:34"; without an id only the
    // code is written.
    const std::string line = session_id.empty() ? code : code + " " + session_id;
    std::fputs(line.c_str(), file);
    std::fclose(file);
}

void session_connector::client_join(control_rpc& control) {
    const session_identity identity = session_.state().identity();
    // Without both id and key, the client joins by the number decoded from the typed code; once
    // the server has sent an id and key, it joins with those and no number.
    if (identity.id.empty() || identity.key.empty()) {
        control.join(std::to_string(identity.number), "", "");
    } else {
        control.join("", identity.id, identity.key);
    }
}

void session_connector::start_peer_channel(control_rpc& control) {
    session_state& state = session_.state();
    mirn::object<rptSafeChannel> channel;
    std::string code;
    {
        mirn::library_guard guard;
        channel = state.peer_channel;
        code = state.code_text;
    }
    // An existing channel survived a break and only reconnects; only release_session_objects drops
    // it, and a new one is made after that.
    if (channel) {
        channel->reconnect();
        return;
    }
    session_.post_request("connection_status 4");
    // The code text goes to the parent as a number; text that is not a number gives 0.
    session_.host().notify_parent(1, static_cast<std::uint32_t>(std::atoi(code.c_str())));
    channel = mirn::object<rptSafeChannel>(
        new rptSafeChannel(peer_control_channel, make_peer_sink(session_.gate())));
    // Stored before it starts: from its start on, the other side may answer,
    // and the session's answer (or a stop) must find the channel. A channel
    // stopped before its start ends its thread at once.
    {
        mirn::library_guard guard;
        state.peer_channel = channel;
    }
    session_.plugins().set_peer_channel(channel);
    channel->start(make_peer_channel_factory(session_.gate()), session_.is_client(),
                   peer_request_channel, initial_message);
    ignoring_errors([&] {
        control.language(ui::language_code(ui::program_language_texts().current_language()));
    });
}

void send_identity(rptMsg& messages, const session_identity& identity) {
    mirn::packet id_message;
    mirn::push(id_message, identity.id);
    mirn::push(id_message, identity.key);
    messages.send("id", id_message);
}

void send_session_messages(session_controller& session) {
    session_state& state = session.state();
    mirn::object<rptMsg> messages;
    std::map<std::string, std::string> map;
    {
        mirn::library_guard guard;
        messages = state.message_channel;
        map = state.session_messages;
    }
    // Without a message channel or messages, the messages stay in the state for a later call.
    if (!messages || map.empty()) return;

    session.host().log("Sending session message");
    // actionType is added to the local copy only, not to the stored messages.
    map["actionType"] = "cmd";
    try {
        send_identity(*messages, state.identity());
        mirn::packet message;
        mirn::push(message, std::string("session_message"));
        mirn::push(message, mirn::string_map(map));
        messages->send("message", message);
    } catch (const mirn::exception&) {
        return;
    }
    mirn::library_guard guard;
    state.session_messages.clear();
}

}  // namespace qor
