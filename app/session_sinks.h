#pragma once
// The sinks through which the library's threads report to the session: the
// control RPC link, the named-message channel, the downloader and the safe
// channel to the other side. They only log, refresh the activity times and
// post requests for the GUI thread; once the session's gate is closed they
// do nothing.

#include <memory>

#include "core/object.h"

class rpcWrapperSink;
class rptMsgSink;
class SRDownloaderSink;
class rptSafeChannelSink;

namespace qor {

class session_gate;

mirn::object<rpcWrapperSink> make_control_sink(std::shared_ptr<session_gate> gate);
mirn::object<rptMsgSink> make_message_sink(std::shared_ptr<session_gate> gate);
mirn::object<SRDownloaderSink> make_download_sink(std::shared_ptr<session_gate> gate);
mirn::object<rptSafeChannelSink> make_peer_sink(std::shared_ptr<session_gate> gate);

// The text of a call from the server: the string the call's packet holds,
// or the whole body when it is not a one-string packet.
std::string server_request_text(const std::string& body);

}  // namespace qor
