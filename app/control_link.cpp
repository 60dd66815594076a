#include "app/control_link.h"

#include <string>
#include <utility>
#include <vector>

#include "app/session_controller.h"
#include "app/session_sinks.h"
#include "app/session_texts.h"
#include "app/user_settings.h"
#include "core/exception.h"
#include "core/library_lock.h"
#include "core/text.h"
#include "rpt/downloader.h"
#include "rpt/message_transport.h"
#include "rpt/mux.h"
#include "transports/auto_transport.h"
#include "transports/host_resolver.h"
#include "transports/ssl_ctx.h"

namespace qor {
namespace {

constexpr std::int64_t transport_timeout_seconds = 7;
constexpr int mux_answer_timeout_seconds = 5;

// Collects the attempts of the transport selection for the error message:
// each path tried with the cause of its failure; a path this build cannot
// make was not tried and is left out.
struct attempt_log {
    session_host* host = nullptr;
    std::vector<std::string> attempts;

    static void record(void* context, const std::string& description) {
        auto* self = static_cast<attempt_log*>(context);
        self->host->log(description);
        self->attempts.push_back(description);
    }
    static void failed(void* context, bool tried, const std::string& cause) {
        auto* self = static_cast<attempt_log*>(context);
        if (self->attempts.empty()) return;
        if (!tried) {
            self->attempts.pop_back();
        } else {
            self->attempts.back() += ": " + cause;
        }
    }
    // The attempts, one a line; without any, why none was made.
    std::string lines(const std::string& server) const {
        if (attempts.empty()) {
            const std::string host = server.substr(0, server.rfind(':'));
            return "   " +
                   language_text(mirn::resolve_host(host) == 0 ? "ERROR_E_CANNOT_RESOLVE"
                                                                : "ERROR_E_NO_PATH") +
                   "\r\n";
        }
        std::string text;
        for (const std::string& attempt : attempts) text += "   " + attempt + "\r\n";
        return text;
    }
};

// The client context of the SSL paths to the relay: it trusts the CA file
// of `TransportCACert` besides the system's CAs. Without the key: none, so
// each attempt trusts the system's CAs only.
mirn::object<mirn::ssl_ctx> relay_ssl_context(const configuration& config) {
    if (config.transport_ca_cert.empty()) return {};
    mirn::object<mirn::ssl_ctx> context(new mirn::ssl_ctx(false));
    try {
        context->set_trusted_ca(config.transport_ca_cert);
    } catch (const mirn::exception& e) {
        throw mirn::exception("qor::relay_ssl_context", 20004, &e,
                              {"the CA file of TransportCACert, " + config.transport_ca_cert +
                               ", cannot be used"});
    }
    return context;
}

void fetch_further_servers(session_controller& session, control_rpc& control) {
    static std::atomic<bool> fetched{false};  // once per process
    if (fetched) return;
    try {
        const std::vector<std::string> servers = control.further_servers();
        write_additional_servers(session.config().server, xstd::join(servers, ","));
        fetched = true;
    } catch (const control_rpc::exception& e) {
        session.host().log(control_error_message(e.code()));
    } catch (const mirn::exception& e) {
        session.host().log(e.full_text());
    }
}

control_link build(session_controller& session, bool messages_only, attempt_log& attempts) {
    session_state& state = session.state();
    control_link link;
    link.mux = mirn::object<rptSRMux>(new rptSRMux(make_control_sink(session.gate())));
    rptSRMux& mux = *link.mux;
    option_map params;
    std::string last_success;
    mirn::object<rptSRMux> replaced;
    {
        mirn::library_guard guard;
        replaced = std::exchange(state.control_connection, link.mux);
        params = state.connection_params;
        last_success = state.last_success;
    }
    // Unbroken, the earlier multiplexer and its RPC layer would keep each
    // other, and its socket, alive.
    if (replaced) replaced->break_connection();
    try {
        {
            AutoTransport transports(std::move(params), last_success);
            transports.set_progress_callback(&attempt_log::record, &attempts);
            transports.set_outcome_callback(&attempt_log::failed, &attempts);
            transports.set_ssl_context(relay_ssl_context(session.config()));
            transports.set_credentials_source(session.proxy_password());
            mirn::object<rptTransport> transport =
                transports.get_next(link.mux, false, transport_timeout_seconds);
            mux.start(transport);
            mux.wait_for_connection(mux_answer_timeout_seconds);
        }
        session.control_activity();
        bool messages_waiting = false;
        {
            mirn::library_guard guard;
            state.last_success = last_success;
            messages_waiting = !state.session_messages.empty();
        }
        if (!messages_only) {
            auto control = std::make_shared<control_rpc>(mux.rpc());
            {
                mirn::library_guard guard;
                state.control = control;
            }
            fetch_further_servers(session, *control);
        }
        if (messages_only || messages_waiting) {
            link.messages = mirn::object<rptMsg>(new rptMsg(make_message_sink(session.gate()), true));
            link.messages->attach(mux.sub_channel_2(link.messages));
            mirn::library_guard guard;
            state.message_channel = link.messages;
        }
        link.downloader = mux.download(make_download_sink(session.gate()));
        mirn::library_guard guard;
        state.downloader = link.downloader;
    } catch (...) {
        mux.break_connection();
        throw;
    }
    return link;
}

std::string start_error(const mirn::exception& e) {
    return language_text("ERROR_E_START") + e.full_text();
}

}  // namespace

control_link establish_mux_channels(session_controller& session, bool messages_only) {
    session_host& host = session.host();
    host.log("establish_mux_channels");
    attempt_log attempts{&host, {}};
    try {
        return build(session, messages_only, attempts);
    } catch (const find_transport_e& e) {
        // The attempts go into the message either way, so that the person
        // who sees the failure also sees which paths were tried.
        // The code text of `e` says nothing the list does not: it stays in the log.
        const std::string message =
            language_text("ERROR_E_START") + "Connecting through:\r\n" +
            attempts.lines(session.config().server);
        if (host.debug_mode()) throw message;
        host.log("switching to debug mode due to error\r\n" + e.full_text() + "\r\n" + message);
        host.switch_to_debug();
        return establish_mux_channels(session, messages_only);
    } catch (const mirn::exception& e) {
        throw start_error(e);
    } catch (...) {
        throw std::string("unknown error");
    }
}

void release_control_link(session_state& state, const control_link& link) {
    {
        mirn::library_guard guard;
        if (state.control_connection == link.mux) state.control_connection = {};
        if (state.message_channel == link.messages) state.message_channel = {};
        if (state.downloader == link.downloader) state.downloader = {};
    }
    if (link.messages) link.messages->close();
    if (link.mux) link.mux->break_connection();
}

}  // namespace qor
