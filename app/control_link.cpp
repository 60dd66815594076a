#include "app/control_link.h"

#include <string>
#include <utility>

#include "app/session_controller.h"
#include "app/session_sinks.h"
#include "app/session_texts.h"
#include "app/user_settings.h"
#include "core/clock.h"
#include "core/exception.h"
#include "core/library_lock.h"
#include "core/text.h"
#include "rpt/downloader.h"
#include "rpt/message_transport.h"
#include "rpt/mux.h"
#include "transports/auto_transport.h"

namespace qor {
namespace {

constexpr std::int64_t transport_timeout_seconds = 7;
constexpr int mux_answer_timeout_seconds = 5;

// Collects the attempts of the transport selection for the error message.
struct attempt_log {
    session_host* host = nullptr;
    std::string lines;

    static void record(void* context, const std::string& description) {
        auto* self = static_cast<attempt_log*>(context);
        self->host->log(description);
        self->lines += "   " + description + "\r\n";
    }
};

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

void build(session_controller& session, bool messages_only, attempt_log& attempts) {
    session_state& state = session.state();
    auto mux = mirn::object<rptSRMux>(new rptSRMux(make_control_sink(session.gate())));
    option_map params;
    std::string last_success;
    {
        mirn::library_guard guard;
        state.control_connection = mux;
        params = state.connection_params;
        last_success = state.last_success;
    }
    {
        AutoTransport transports(std::move(params), last_success);
        transports.set_progress_callback(&attempt_log::record, &attempts);
        mirn::object<rptTransport> transport =
            transports.get_next(mux, false, transport_timeout_seconds);
        mux->start(transport);
        mux->wait_for_connection(mux_answer_timeout_seconds);
    }
    session.control_activity();
    bool messages_waiting = false;
    {
        mirn::library_guard guard;
        state.last_success = last_success;
        messages_waiting = !state.session_messages.empty();
    }
    if (!messages_only) {
        auto control = std::make_shared<control_rpc>(mux->rpc());
        {
            mirn::library_guard guard;
            state.control = control;
        }
        fetch_further_servers(session, *control);
    }
    if (messages_only || messages_waiting) {
        auto messages = mirn::object<rptMsg>(new rptMsg(make_message_sink(session.gate()), true));
        messages->attach(mux->sub_channel_2(messages));
        mirn::library_guard guard;
        state.message_channel = messages;
    }
    auto downloader = mux->download(make_download_sink(session.gate()));
    mirn::library_guard guard;
    state.downloader = downloader;
}

std::string start_error(const mirn::exception& e) {
    return language_text("ERROR_E_START") + e.full_text();
}

}  // namespace

void establish_mux_channels(session_controller& session, bool messages_only) {
    session_host& host = session.host();
    host.log("establish_mux_channels");
    attempt_log attempts{&host, {}};
    try {
        build(session, messages_only, attempts);
    } catch (const control_rpc::exception& e) {
        throw control_error_message(e.code());
    } catch (const find_transport_e& e) {
        // The attempts go into the message either way, so that the person
        // who sees the failure also sees which paths were tried.
        const std::string message =
            start_error(e) + "\r\nConnecting through:\r\n" + attempts.lines;
        if (host.debug_mode()) throw message;
        host.log("switching to debug mode due to error\r\n" + message);
        host.switch_to_debug();
        establish_mux_channels(session, messages_only);
    } catch (const mirn::exception& e) {
        throw start_error(e);
    } catch (const std::string&) {
        throw;
    } catch (...) {
        throw std::string("unknown error");
    }
}

}  // namespace qor
