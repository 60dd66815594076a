#pragma once
// What the application gives the safe channel: the sink of its events and the
// factory of new transports.

#include <string>

#include "core/exception.h"
#include "core/object.h"
#include "rpt/transport.h"

class rptChannel;

// Thrown by a factory when the user cancelled the connection attempt.
MIRN_DECLARE_EXCEPTION(cancel_connect, "connection attempt cancelled");

// Receives what the safe channel delivers. Called with the library lock held.
class rptSafeChannelSink {
public:
    virtual ~rptSafeChannelSink() = default;
    // Bytes from a peer that speaks raw RFB instead of framed packets.
    virtual void raw_received(const std::string& data) = 0;
    // One whole packet that arrived on `channel`.
    virtual void packet_received(int channel, const std::string& data) = 0;
    // "connected", "broken", "connect_failed", "connect_cancelled" or "stopped".
    virtual void channel_status(const std::string& status) = 0;
    // The current transport has sent everything it was given.
    virtual void ready() = 0;
};

// Builds the transports of a safe channel.
class rptChannelFactory {
public:
    virtual ~rptChannelFactory() = default;
    // Returns an rptChannel, made with `sink` as its sink, attached to a
    // freshly connected transport. Throws cancel_connect when the user
    // cancelled and any other exception when the connection failed.
    virtual mirn::object<rptChannel> get_channel(mirn::object<rptChannelSink> sink) = 0;
};
