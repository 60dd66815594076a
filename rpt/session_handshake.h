#pragma once
// rptSession: the session handshake on a freshly opened stream to the relay
// server. `start` sends the QORL request (rpt/session_request.h); the
// server's HTTP-style answer head is parsed and kept for `wait_for_response`;
// from then on bytes pass through unchanged in both directions. Bytes the
// layer above sends before the answer wait and leave after it, in order.
//
// It sits between the lower transport (whose sink the caller makes it) and
// the sink given at construction. State is guarded by the library lock; sink
// calls are made with that lock held; handles are released after leaving it.

#include <optional>
#include <string>

#include "core/object.h"
#include "core/semaphore.h"
#include "rpt/http_response_head.h"
#include "rpt/transport.h"

class rptSession : public rptTransport, public rptTransportSink {
public:
    // `always_send_port`: send the "Port" line even when id and key are given.
    rptSession(mirn::object<rptTransportSink> sink, bool always_send_port);
    ~rptSession() override = default;

    // Stores `lower` and sends the request through it in one send. Any
    // failure closes the session (the sink is told `broken`) and is thrown.
    void start(int port, const std::string& session_id, const std::string& key,
               mirn::object<rptTransport> lower);

    // The parsed answer head. Waits, without the library lock, at most
    // `seconds` for it; throws code 20005
    // ("mirn::rptSession::wait_for_response") when none came in time or the
    // session closed before it came. The session stays open either way.
    mirn::http_resp wait_for_response(unsigned seconds);
    // The answer head as it was received; empty before the answer.
    std::string response_text() const;

    // Before the answer the bytes wait; afterwards they go to the lower
    // transport. Throws code 20005 ("mirn::rptSession::send") once closed.
    void send(const std::string& data) override;
    // Closes the lower transport and tells the former sink `broken` (errors of
    // either are swallowed). A second call does nothing.
    void close() override;
    // The sink is fixed at construction: naming it again (as a layer stacked
    // on top does when it attaches) is accepted, any other sink throws code
    // 20005 ("mirn::rptSession::set_sink").
    void set_sink(mirn::object<rptTransportSink> sink) override;

    // From the lower transport. An answer head that is malformed or does not
    // end within 64 KiB, or any other failure here, closes the session.
    void received(const std::string& data) override;
    void broken() override;
    void ready() override;

private:
    // Takes the answer head off the front of input_ once it is complete;
    // returns the bytes that followed it.
    std::string take_answer();
    // Sends what waited for the answer, once there is an answer and a lower
    // transport.
    void flush_early_output();

    const bool always_send_port_;
    mirn::object<rptTransportSink> sink_;
    mirn::object<rptTransport> lower_;
    std::string input_;         // the answer head while it is incomplete
    std::string early_output_;  // sent by the layer above before the answer
    bool answered_ = false;
    bool closed_ = false;
    std::optional<mirn::http_resp> response_;  // set once answered
    std::string response_text_;
    // Posted when the answer has been parsed or the session closes.
    mirn::semaphore response_signal_{2147483647, 0};
};
