/*
 * Each call that reaches the peer first checks for a session, then copies the shared pointer it
 * needs under the library guard and works with it after the guard is released. A missing session,
 * channel or control connection makes the call do nothing.
 */
#include "app/session_chat_link.h"

#include "app/control_rpc.h"
#include "app/session_controller.h"
#include "app/session_plugins.h"
#include "core/library_lock.h"
#include "rpt/safe_channel.h"

namespace qor {
namespace {

constexpr int chat_channel = 2;

}  // namespace

void session_chat_link::send_to_peer(const std::string& bytes) {
    if (!session_) return;
    mirn::object<rptSafeChannel> channel;
    {
        mirn::library_guard guard;
        channel = session_->state().peer_channel;
    }
    // Without a peer channel the line is dropped, and a failed send is ignored, so showing a chat
    // line locally never fails because of the network.
    if (!channel) return;
    try {
        channel->send(chat_channel, bytes);
    } catch (const mirn::exception&) {
        // The line is shown here all the same.
    }
}

std::string session_chat_link::peer_version() const {
    if (!session_) return std::string();
    mirn::library_guard guard;
    return session_->state().peer_version;
}

bool session_chat_link::old_peer() const { return session_ && session_->old_peer(); }

void session_chat_link::send_proxy_log(const std::string& text) {
    if (!session_) return;
    std::shared_ptr<control_rpc> control;
    {
        mirn::library_guard guard;
        control = session_->state().control;
    }
    if (!control) return;
    // Errors from the proxy log call are ignored; the call uses control_rpc's GUI call timeout.
    ignoring_errors([&] { control->proxy_log(text, control_rpc::gui_call_timeout_seconds); });
}

void session_chat_recorder::record(const std::string& line, const std::string& sender) {
    // The line and its sender reach the session's plugins only through gate_'s visit callback.
    gate_->visit([&](session_controller& session) { session.plugins().record_chat(line, sender); });
}

}  // namespace qor
