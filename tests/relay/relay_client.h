#pragma once
// The program's side of a connection to the relay, built from the client
// library: rptSocket, rptSRMux with its rpcWrapper, rptSession on
// sub-channel 1 and SRDownloader on sub-channel 3; optionally over TLS.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/packet.h"
#include "rpt/mux.h"
#include "rpt/rpc_wrapper.h"
#include "rpt/rpt_socket.h"
#include "rpt/session_handshake.h"
#include "rpt/session_verdict.h"
#include "tests/rpt/recording_transport.h"
#include "transports/connect_method.h"
#include "transports/ssl_ctx.h"

namespace relay_test {

// One answer of a control call: its status and what follows it.
struct call_answer {
    int status = 0;
    mirn::packet rest;
};

// The error code of an answer with status 1; -1 for any other answer.
inline int error_code_of(call_answer answer) {
    return answer.status == 1 ? mirn::pop<int>(answer.rest) : -1;
}

// A session as call 11 returns it.
struct created_session {
    std::uint16_t number = 0;
    std::uint16_t second = 0;
    std::string id;
    std::string key;
};

// The program's RPC sink as the relay sees it: an incoming call whose body is
// a packet holding a text is recorded and answered "ok"; answers to call 0
// (the relay's keep-alives) are counted.
class program_rpc_sink : public rpcWrapperSink {
public:
    void handle(std::string& result, const std::string& request) override;
    void unexpected_answer(int call_number) override {
        if (call_number == 0) ++keep_alives;
    }
    std::vector<std::string> texts() const;

    std::atomic<int> keep_alives{0};

private:
    mutable std::mutex lock_;
    std::vector<std::string> texts_;
};

class relay_client {
public:
    // With `tls`, the connection speaks TLS (a client context) to a TLS port.
    explicit relay_client(std::uint16_t port, mirn::object<mirn::ssl_ctx> tls = {});
    // Over the transport that `method` makes (for example the HTTP tunnel).
    explicit relay_client(const connect_method& method);
    ~relay_client();

    // Call `number` with the arguments packed in push order.
    call_answer call(int number, const std::vector<std::string>& arguments = {});
    call_answer call_packet(int number, mirn::packet arguments);
    // Call 11; fails the test unless it succeeds.
    created_session create();

    // The session handshake on sub-channel 1; returns the verdict.
    mirn::session_verdict::outcome handshake(int port, const std::string& id,
                                             const std::string& key);
    // Where the last handshake was redirected to, when it was.
    const std::string& redirected_to() const { return location_; }
    void send_stream(const std::string& bytes) { session_->send(bytes); }
    // Everything the stream received so far.
    std::string stream_bytes() const;
    std::size_t stream_size() const { return stream_->received_size(); }
    bool stream_broken() const { return stream_->broken_calls() > 0; }

    rptSRMux& mux() { return *mux_; }
    int keep_alives() const { return program_->keep_alives; }
    // The texts of the relay's calls so far.
    std::vector<std::string> relay_texts() const { return program_->texts(); }
    void break_connection() { mux_->break_connection(); }

private:
    mirn::object<program_rpc_sink> program_{new program_rpc_sink};
    mirn::object<rptSRMux> mux_;
    mirn::object<rptTransport> transport_;
    mirn::object<transport_test::recording_sink> stream_{new transport_test::recording_sink};
    mirn::object<rptSession> session_;
    std::string location_;
};

}  // namespace relay_test
