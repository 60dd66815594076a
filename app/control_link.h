#pragma once
// The control connection to the relay server: the multiplexer over the first
// path that works, the control RPC client on it, the named-message channel
// and the downloader. Built anew by every connection attempt.

#include "core/object.h"
#include "rpt/downloader.h"
#include "rpt/message_transport.h"
#include "rpt/mux.h"

namespace qor {

class session_controller;
struct session_state;

// What one build of the control connection made; the message channel and
// the downloader are empty when it made none.
struct control_link {
    mirn::object<rptSRMux> mux;
    mirn::object<rptMsg> messages;
    mirn::object<SRDownloader> downloader;
};

// Builds the control connection into the session's state (connection thread,
// or the results thread with `messages_only`) and returns what it made. A
// multiplexer stored before is broken; so is the new one when the build
// fails. Failures throw the message to show, as a std::string. When no path
// works and the log is not in debug mode yet, it switches debug mode on and
// tries once more.
control_link establish_mux_channels(session_controller& session, bool messages_only);

// Ends `link`: takes its objects out of the fields of `state` that still hold
// them, closes its message channel and breaks its multiplexer.
void release_control_link(session_state& state, const control_link& link);

}  // namespace qor
