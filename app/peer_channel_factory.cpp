/*
 * Builds the channel that the safe channel asks for on each connection. get_channel runs
 * open_channel on the session through the gate. open_channel stacks the channel framing over
 * optional SSL, over a session handshake started on sub-channel 1 of the control connection, waits
 * up to 10 seconds for the reply, and attaches the layers only after a 2xx reply. A Location
 * header redirects the session and ends the attempt silently with attempt_failed; other errors are
 * reported through report_failure. get_channel then turns a visit that returned false into
 * cancel_connect, and any failed attempt into a thrown exception.
 */
#include "app/peer_channel_factory.h"

#include <string>
#include <utility>

#include "app/session_controller.h"
#include "app/session_texts.h"
#include "core/exception.h"
#include "core/library_lock.h"
#include "rpt/channel.h"
#include "rpt/mux.h"
#include "rpt/session_handshake.h"
#include "transports/rpt_ssl.h"
#include "transports/ssl_ctx.h"

namespace qor {
namespace {

constexpr unsigned handshake_timeout_seconds = 10;

// A failed attempt that needs no message: the server sent this side
// elsewhere, and the next attempt goes there.
struct attempt_failed {};

// The server side loads its own certificate and key; the client side only trusts the configured
// CA. Both sides use the DH file.
mirn::object<mirn::ssl_ctx> make_ssl_context(const configuration& config, bool is_client) {
    auto context = mirn::object<mirn::ssl_ctx>(new mirn::ssl_ctx(!is_client));
    if (is_client) {
        context->set_trusted_ca(config.ca_cert);
    } else {
        context->set_cert(config.cert, config.private_key, config.key_password);
    }
    context->set_dh(config.dh_file);
    return context;
}

mirn::object<rptChannel> open_channel(session_controller& session,
                                      mirn::object<rptChannelSink> sink) {
    session_state& state = session.state();
    auto channel = mirn::object<rptChannel>(new rptChannel(std::move(sink)));
    // The layer the handshake talks through: the channel itself, or the SSL layer in between when
    // use_ssl is set.
    mirn::object<rptTransportSink> above = channel;
    mirn::object<rptSSL> ssl;
    if (session.config().use_ssl) {
        session.host().log("Trying SSL connection...\n");
        ssl = mirn::object<rptSSL>(new rptSSL(
            channel, make_ssl_context(session.config(), session.is_client()), !session.is_client()));
        above = ssl;
    }
    auto handshake = mirn::object<rptSession>(new rptSession(above, false));
    mirn::object<rptSRMux> mux;
    {
        // The control connection is copied under the library lock, and the copy is used after the
        // guard releases it.
        mirn::library_guard guard;
        mux = state.control_connection;
    }
    // A thrown std::string is caught by the catch-all in get_channel and reported there.
    if (!mux) throw std::string("no control connection");
    const session_identity identity = state.identity();
    handshake->start(identity.number, identity.id, identity.key, mux->sub_channel_1(handshake));
    // Blocks for at most handshake_timeout_seconds (10) waiting for the reply to the start.
    const mirn::http_resp response = handshake->wait_for_response(handshake_timeout_seconds);
    session.host().log("--- Response [" + handshake->response_text() + "]");

    const std::string location = response.header("Location");
    // A redirect clears the last success, points the session at the new location and ends this
    // attempt with no message, so the next attempt goes to that location.
    if (!location.empty()) {
        {
            mirn::library_guard guard;
            state.last_success.clear();
        }
        session.update_target(location);
        handshake->close();
        throw attempt_failed{};
    }
    // Anything outside 2xx ends the attempt; the handshake is closed before the throw.
    if (response.status_class() != 2) {
        handshake->close();
        throw language_text("ERROR_E_RUNNING") + handshake->response_text();
    }
    // Attached only after the 2xx reply, so no channel data passes before the handshake succeeds;
    // with SSL the order is channel, then SSL, then handshake.
    if (ssl) {
        ssl->attach(handshake);
        channel->attach(ssl);
    } else {
        channel->attach(handshake);
    }
    return channel;
}

// Shows a failure and ends the session's wish to connect.
void report_failure(session_controller& session, const std::string& message) {
    // An empty message does nothing at all: no log entry, and in_connection keeps its value.
    if (message.empty()) return;
    session.host().log(message);
    session.state().in_connection = false;
    // While reconnecting the failure goes only to the log, with no message box.
    if (session.status() != session_status::reconnecting) {
        session.host().message_box(message, session_error_caption, session_error_flags);
    }
}

class peer_channel_factory : public rptChannelFactory {
public:
    explicit peer_channel_factory(std::shared_ptr<session_gate> gate) : gate_(std::move(gate)) {}

    mirn::object<rptChannel> get_channel(mirn::object<rptChannelSink> sink) override {
        mirn::object<rptChannel> channel;
        bool failed = false;
        // The lambda records its result in channel and failed by reference; when visit returns
        // false, get_channel throws cancel_connect.
        const bool open = gate_->visit([&](session_controller& session) {
            try {
                channel = open_channel(session, sink);
                return;
            } catch (const attempt_failed&) {
            } catch (...) {
                report_failure(session, failure_message("ERROR_E_RUNNING"));
            }
            // Reached after either catch: a redirect and an error both mark the attempt as failed.
            failed = true;
        });
        // The safe channel reports a cancel or a failure from what it catches.
        if (!open) MIRN_THROW_NAMED(cancel_connect, "peer_channel_factory::get_channel");
        if (failed) MIRN_THROW_LOCATION("peer_channel_factory::get_channel");
        return channel;
    }

private:
    std::shared_ptr<session_gate> gate_;
};

}  // namespace

mirn::object<rptChannelFactory> make_peer_channel_factory(std::shared_ptr<session_gate> gate) {
    return mirn::object<rptChannelFactory>(new peer_channel_factory(std::move(gate)));
}

}  // namespace qor
