#pragma once
// rptSSL: a transport that runs SSL over another transport. Plain bytes sent
// through it leave encrypted through the transport below; cipher bytes that
// arrive from below are decrypted and delivered to its own sink. Bytes sent
// before the handshake completes wait and leave once it has.
//
// Create it into a mirn::object before attach(): the transport below holds a
// handle to it as its sink. All state is guarded by the library lock; sink
// calls are made with it held, except the `broken` of close(). It has no
// handshake time-out of its own: its user bounds the wait for `ready`.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/exception.h"
#include "core/object.h"
#include "rpt/transport.h"
#include "transports/ssl.h"
#include "transports/ssl_bio.h"
#include "transports/ssl_ctx.h"

class rptSSL : public rptTransport, public rptTransportSink, private mirn::ssl_bio_endpoint {
public:
    enum class state { client_handshake, server_handshake, established, broken };

    // `server` picks the handshake role. Throws when OpenSSL cannot make the
    // connection object (22009) or its custom I/O object (20005).
    rptSSL(mirn::object<rptTransportSink> sink, mirn::object<mirn::ssl_ctx> context, bool server);
    ~rptSSL() override = default;

    // Takes the transport below, becomes its sink and starts the handshake.
    // Throws code 20003 when one is attached already.
    void attach(mirn::object<rptTransport> lower);

    // Queues plain bytes and sends what the session allows. Throws code 20005
    // ("mirn::rptSSL::flush") once the transport is broken.
    void send(const std::string& data) override;
    // Sends the close alert when established, then tells the sink `broken`
    // (once) and closes the transport below.
    void close() override;
    void set_sink(mirn::object<rptTransportSink> sink) override;

    // From the transport below.
    void received(const std::string& data) override;
    void broken() override;
    void ready() override;

    state current_state() const;
    // A copy of the error that broke the handshake or the session; null when
    // none did.
    std::unique_ptr<mirn::exception> failure() const;

private:
    long write_cipher(const char* data, long size) override;
    long read_cipher(char* data, long size) override;

    // Runs the handshake and the data flow as far as they go, writing
    // `fresh` (plain bytes from send) after what waits already, or keeping it
    // until the handshake is done; closes the transport when it broke. A call made while one runs (from a sink or
    // from below) only queues `fresh` and asks the running one to go round
    // again.
    void pump(std::string_view fresh = {});
    void pump_steps(std::string_view fresh);
    // Gives the session what waits and then `fresh`; keeps what it cannot
    // take yet in outgoing_.
    void write_plain(std::string_view fresh);
    // Sends the cipher bytes OpenSSL wrote during its last call below, as
    // one piece (at most about 64 KiB): a 64 KiB write leaves as one send,
    // not one per record.
    void send_cipher();
    // Tells the sink `ready` when established with nothing waiting, or
    // later, once the running pump has finished.
    void ready_handling();
    void notify_ready_if_idle();
    void remember_failure(const mirn::exception& failure);
    void drop_consumed_input();
    // Copies what the session left of a delivery read in place before the
    // caller's buffer goes away.
    void keep_unread_arrival();

    mirn::object<rptTransportSink> sink_;
    mirn::object<rptTransport> lower_;
    mirn::object<mirn::ssl> connection_;
    state state_;
    std::string outgoing_;                // plain bytes waiting for the session
    std::string cipher_out_;              // cipher bytes of the running OpenSSL call
    std::string incoming_;                // cipher bytes from below
    std::size_t incoming_offset_ = 0;     // bytes of incoming_ already read
    std::string_view arriving_;           // unread bytes of the delivery being read in place
    std::string plain_;                   // reused by every read
    std::unique_ptr<mirn::exception> failure_;
    bool busy_ = false;         // a pump or an OpenSSL call is running
    bool pump_again_ = false;   // something arrived while busy
    bool ready_due_ = false;    // `ready` was held back while busy
    bool close_due_ = false;    // close was asked for while busy
    bool lower_failed_ = false; // nothing more can be sent below
    bool closing_ = false;      // close() is sending the close alert
};
