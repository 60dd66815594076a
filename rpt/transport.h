#pragma once
// The interfaces through which every byte pipe and every layer stacked on one
// meet. A layer in the middle of a stack is the transport of the layer above
// and the sink of the transport below; the two hold each other through
// mirn::object handles, and close() breaks that cycle.

#include <string>

#include "core/object.h"

class rptTransportSink;

// What a layer calls to send.
class rptTransport {
public:
    virtual ~rptTransport() = default;
    // Hands bytes to the transport. Never blocks on the network: what cannot
    // leave at once is queued in order.
    virtual void send(const std::string& data) = 0;
    // Stops the transport: drops the sink, stops watching the network and
    // releases what lies below. A second call does nothing.
    virtual void close() = 0;
    // Replaces the sink; an empty handle detaches it (events are then dropped).
    virtual void set_sink(mirn::object<rptTransportSink> sink) = 0;
};

// What a transport calls to deliver what happened.
class rptTransportSink {
public:
    virtual ~rptTransportSink() = default;
    // A non-empty chunk (stream transports) or one whole message (framing ones).
    virtual void received(const std::string& data) = 0;
    // The transport failed or the peer closed it; nothing follows.
    virtual void broken() = 0;
    // The send queue is empty: the sink may send more.
    virtual void ready() = 0;
};

// A sink that also takes numbered channel messages.
class rptChannelSink : public rptTransportSink {
public:
    ~rptChannelSink() override = default;
    virtual void channel_received(int channel, const std::string& data) = 0;
};

// Through which the socket poller reports a socket readable, writable or in error.
class rptModuleSink {
public:
    virtual ~rptModuleSink() = default;
    // `socket_handle`: the file descriptor the poller registered for this owner.
    virtual void event(int socket_handle) = 0;
};
