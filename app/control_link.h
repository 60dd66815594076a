#pragma once
// The control connection to the relay server: the multiplexer over the first
// path that works, the control RPC client on it, the named-message channel
// and the downloader. Built anew by every connection attempt.

namespace qor {

class session_controller;

// Builds the control connection into the session's state (connection thread,
// or the results thread with `messages_only`). Failures throw the message to
// show, as a std::string. When no path works and the log is not in debug
// mode yet, it switches debug mode on and tries once more.
void establish_mux_channels(session_controller& session, bool messages_only);

}  // namespace qor
