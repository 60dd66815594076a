#pragma once
// rptSocket: the plain TCP transport. A connected mirn::socket, watched by
// the socket poller: bytes that arrive go to the sink, output the system does
// not take at once is flushed on later poller events, and a closed or failed
// connection is reported once as `broken`.
//
// Create it into a mirn::object: while started, the poller holds a handle to
// it, and close() lets that go. Its state is guarded by the library lock;
// sink calls are made with that lock held.

#include <string>

#include "core/object.h"
#include "rpt/poller.h"
#include "rpt/socket.h"
#include "rpt/transport.h"

class rptSocket : public rptModuleSink, public rptTransport {
public:
    // Uses the process's socket poller (rpt/network.h).
    rptSocket();
    explicit rptSocket(rptModule& poller);
    ~rptSocket() override = default;

    // Attaches a connected socket: makes it non-blocking and registers it with
    // the poller in mode 0. Throws code 20003 when a socket is attached already.
    void start(mirn::object<rptTransportSink> sink, mirn::object<mirn::socket> socket);

    // Throws code 20005 ("mirn::rptSocket::send") when no socket is attached.
    void send(const std::string& data) override;
    void close() override;
    void set_sink(mirn::object<rptTransportSink> sink) override;

    // From the poller: flushes pending output, then reads what arrived.
    void event(int socket_handle) override;

private:
    // Sets the poller mode after a write: 0 and `ready` when all output is
    // written, 3 (watch writability) while some is pending.
    void after_write(bool all_written);
    // Closes the transport and tells the sink it is broken.
    void fail();

    rptModule& poller_;
    mirn::object<rptTransportSink> sink_;
    mirn::object<mirn::socket> socket_;
    std::string receive_buffer_;  // reused by every event
};
