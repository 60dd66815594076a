#pragma once
// Helpers of the multiplexer benchmarks: a loopback connection, a plain
// blocking byte pump for the baselines, and a multiplexed connection between
// a client rptSRMux and an in-process relay end (rptSRMux_peer) with an RPC
// link on sub-channel 0.

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "core/object.h"
#include "rpt/mux.h"
#include "rpt/mux_peer.h"
#include "rpt/rpt_socket.h"
#include "rpt/socket.h"

namespace mux_bench {

struct connection {
    mirn::object<mirn::socket> client;
    mirn::object<mirn::socket> server;
};

inline connection loopback_connection() {
    mirn::object<mirn::socket> listener(
        new mirn::socket(mirn::socket_kind::stream, INADDR_LOOPBACK, 0));
    listener->listen(1);
    connection c;
    c.client = mirn::object<mirn::socket>(
        new mirn::socket(mirn::socket_kind::stream, INADDR_LOOPBACK, listener->local_port()));
    c.client->connect(5);
    c.server = listener->accept();
    return c;
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes all of `size` bytes from `data` to a blocking socket.
inline void write_all(int handle, const char* data, std::size_t size) {
    while (size > 0) {
        const long n = ::send(handle, data, size, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send failed");
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Reads exactly `size` bytes from a blocking socket.
inline void read_all(int handle, char* data, std::size_t size) {
    while (size > 0) {
        const long n = ::recv(handle, data, size, 0);
        if (n <= 0) throw std::runtime_error("receive failed");
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Answers every call with its request.
class echo_sink : public rpcWrapperSink {
public:
    ~echo_sink() override = default;
    void handle(std::string& result, const std::string& request) override { result = request; }
};

// A client multiplexer connected to a relay end over loopback sockets.
struct mux_pair {
    mux_pair() {
        connection c = loopback_connection();
        relay_connection->start(relay, std::move(c.server));
        relay->start(relay_connection);
        relay_packet->set_sink(relay_rpc);
        relay_packet->attach(relay->sub_channel(0, relay_packet));
        client_connection->start(mux, std::move(c.client));
        mux->start(client_connection);
        mux->wait_for_connection(5);
    }
    ~mux_pair() {
        mux->break_connection();
        relay->close();
    }
    mux_pair(const mux_pair&) = delete;
    mux_pair& operator=(const mux_pair&) = delete;

    mirn::object<rptSRMux_peer> relay{new rptSRMux_peer};
    mirn::object<rptSocket> relay_connection{new rptSocket};
    mirn::object<rptPacket> relay_packet{new rptPacket};
    mirn::object<rpcWrapper> relay_rpc{
        new rpcWrapper(relay_packet, mirn::object<rpcWrapperSink>(new echo_sink))};
    mirn::object<rptSRMux> mux{new rptSRMux({})};
    mirn::object<rptSocket> client_connection{new rptSocket};
};

}  // namespace mux_bench
