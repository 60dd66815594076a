#pragma once
// The program's side of a connection to the relay, built from the client
// library: rptSocket, rptSRMux with its rpcWrapper, rptSession on
// sub-channel 1 and SRDownloader on sub-channel 3.

#include <atomic>
#include <cstdint>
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

namespace relay_test {

// One answer of a control call: its status and what follows it.
struct call_answer {
    int status = 0;
    mirn::packet rest;
};

// A session as call 11 returns it.
struct created_session {
    std::uint16_t number = 0;
    std::uint16_t second = 0;
    std::string id;
    std::string key;
};

// Counts the relay's answers to call 0: its keep-alives.
class keep_alive_counter : public rpcWrapperSink {
public:
    void unexpected_answer(int call_number) override {
        if (call_number == 0) ++count;
    }
    std::atomic<int> count{0};
};

class relay_client {
public:
    explicit relay_client(std::uint16_t port);
    ~relay_client();

    // Call `number` with the arguments packed in push order.
    call_answer call(int number, const std::vector<std::string>& arguments = {});
    call_answer call_packet(int number, mirn::packet arguments);
    // Call 11; fails the test unless it succeeds.
    created_session create();

    // The session handshake on sub-channel 1; returns the verdict.
    mirn::session_verdict::outcome handshake(int port, const std::string& id,
                                             const std::string& key);
    void send_stream(const std::string& bytes) { session_->send(bytes); }
    // Everything the stream received so far.
    std::string stream_bytes() const;
    bool stream_broken() const { return stream_->broken_calls() > 0; }

    rptSRMux& mux() { return *mux_; }
    int keep_alives() const { return keep_alives_->count; }
    void break_connection() { mux_->break_connection(); }

private:
    mirn::object<keep_alive_counter> keep_alives_{new keep_alive_counter};
    mirn::object<rptSocket> socket_{new rptSocket};
    mirn::object<rptSRMux> mux_;
    mirn::object<transport_test::recording_sink> stream_{new transport_test::recording_sink};
    mirn::object<rptSession> session_;
};

}  // namespace relay_test
