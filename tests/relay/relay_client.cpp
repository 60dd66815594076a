/*
 * Builds the test program's side of a relay connection: each relay_client wires a socket
 * (optionally TLS) or the transport a connect_method makes into an rptSRMux, whose RPC sink
 * records the relay's incoming texts, and waits up to 5 s for the connection. Control calls go
 * through the mux's rpc() with the call number pushed after the arguments and the status popped
 * first from the answer. handshake() then puts an rptSession on sub-channel 1 whose received bytes
 * land in a recording sink.
 */
#include "tests/relay/relay_client.h"

#include "transports/method_connector.h"

#include <gtest/gtest.h>
#include <netinet/in.h>

#include "rpt/socket.h"
#include "transports/ssl_connect.h"

namespace relay_test {

// The request body is a packet holding one string; it is stored under the lock because texts() may
// read the list from the test thread while calls arrive.
void program_rpc_sink::handle(std::string& result, const std::string& request) {
    mirn::packet body = request;
    const auto text = mirn::pop<std::string>(body);
    {
        std::lock_guard guard(lock_);
        texts_.push_back(text);
    }
    result.clear();
    mirn::push(result, std::string("ok"));
}

std::vector<std::string> program_rpc_sink::texts() const {
    std::lock_guard guard(lock_);
    return texts_;
}

relay_client::relay_client(std::uint16_t port, mirn::object<mirn::ssl_ctx> tls)
    : mux_(new rptSRMux(program_)) {
    mirn::object<mirn::socket> connection(
        new mirn::socket(mirn::socket_kind::stream, INADDR_LOOPBACK, port));
    connection->connect(5);
    // The TLS handshake runs on the connected socket before rptSocket takes it over.
    if (tls) mirn::ssl_connect(connection, 5, tls);
    mirn::object<rptSocket> socket(new rptSocket);
    socket->start(mux_, connection);
    transport_ = socket;
    mux_->start(transport_);
    mux_->wait_for_connection(5);
}

relay_client::relay_client(const connect_method& method)
    : mux_(new rptSRMux(program_)),
      transport_(mirn::connect_transport(method, mux_, 5, {})) {
    mux_->start(transport_);
    mux_->wait_for_connection(5);
}

relay_client::~relay_client() {
    // The session is closed before the mux connection is broken.
    if (session_) session_->close();
    mux_->break_connection();
}

call_answer relay_client::call(int number, const std::vector<std::string>& arguments) {
    mirn::packet packed;
    for (const auto& argument : arguments) mirn::push(packed, argument);
    return call_packet(number, std::move(packed));
}

call_answer relay_client::call_packet(int number, mirn::packet arguments) {
    // The call number goes last, after the arguments, and the answer's status is popped first,
    // leaving the rest for the caller.
    mirn::push(arguments, number);
    call_answer answer;
    answer.rest = mux_->rpc()->call(arguments, nullptr, 10);
    answer.status = mirn::pop<int>(answer.rest);
    return answer;
}

created_session relay_client::create() {
    // A created session answers status 3, then an empty string, the number, the second number, the
    // id and the key, with nothing after them.
    call_answer answer = call(11);
    EXPECT_EQ(answer.status, 3);
    created_session created;
    EXPECT_EQ(mirn::pop<std::string>(answer.rest), "");
    created.number = mirn::pop<std::uint16_t>(answer.rest);
    created.second = mirn::pop<std::uint16_t>(answer.rest);
    created.id = mirn::pop<std::string>(answer.rest);
    created.key = mirn::pop<std::string>(answer.rest);
    EXPECT_TRUE(answer.rest.empty());
    return created;
}

mirn::session_verdict::outcome relay_client::handshake(int port, const std::string& id,
                                                       const std::string& key) {
    // A session handshaken before stays as it is: closing it would break the
    // whole multiplexer.
    stream_ = mirn::object<transport_test::recording_sink>(new transport_test::recording_sink);
    session_ = mirn::object<rptSession>(new rptSession(stream_, false));
    session_->start(port, id, key, mux_->sub_channel_1(session_));
    // The verdict also carries the redirect location, kept for redirected_to().
    const auto verdict = mirn::judge_session_response(session_->wait_for_response(10));
    location_ = verdict.location;
    return verdict.result;
}

std::string relay_client::stream_bytes() const {
    std::string all;
    for (const auto& chunk : stream_->chunks()) all += chunk;
    return all;
}

}  // namespace relay_test
