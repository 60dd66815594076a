#pragma once
// Opens each connection to the other side for the safe channel: sub-channel
// 1 of the control connection, the session handshake on it, optionally SSL
// between the two sides, and the channel framing on top.

#include <memory>

#include "core/object.h"
#include "rpt/safe_channel_sink.h"

namespace qor {

class session_gate;

mirn::object<rptChannelFactory> make_peer_channel_factory(std::shared_ptr<session_gate> gate);

}  // namespace qor
