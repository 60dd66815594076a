#pragma once
// udp_handler: one UDP socket watched by the socket poller, with a queue of
// datagrams the system did not take at once. Datagrams leave and arrive in
// batches (rpt/udp_batch_sender.h, rpt/udp_batch_receiver.h). What arrives
// goes to its receiver, one datagram at a time, followed by one batch_done
// per poller event.
//
// Create it into a mirn::object: while open, the poller holds a handle to
// it, so it outlives an event in which its receiver goes away. Its state is
// guarded by the library lock; the poller calls it with that lock held. The
// receiver must call close before it goes.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/object.h"
#include "rpt/poller.h"
#include "rpt/rudp_datagram.h"
#include "rpt/socket.h"
#include "rpt/transport.h"
#include "rpt/udp_batch_receiver.h"
#include "rpt/udp_batch_sender.h"

namespace mirn {

class udp_receiver {
public:
    virtual ~udp_receiver() = default;
    virtual void datagram_arrived(std::string_view bytes, const udp_address& from) = 0;
    // The datagrams waiting at one poller event have all been handed over.
    virtual void batch_done() = 0;
};

class udp_handler : public rptModuleSink {
public:
    // Datagrams queued at most; later ones are dropped, as the network
    // would drop them, and the engine sends them again.
    static constexpr std::size_t max_queued = 1024;

    explicit udp_handler(rptModule& poller) : poller_(poller) {}
    ~udp_handler() override;

    // Binds a new socket to `local_port` on every address (0: the kernel
    // chooses), makes it non-blocking and registers it with the poller.
    void open(std::uint16_t local_port, udp_receiver* receiver);
    std::uint16_t local_port() const;

    // Writes `datagram` to `to` at once when nothing is queued and the
    // socket takes it, otherwise queues it. Without a socket throws code
    // 20005 ("mirn::udp_handler::sendto").
    void sendto(const udp_address& to, const std::string& datagram);
    // The same for several datagrams to one address, in as few system calls
    // as the kernel allows; `merge` lets runs of them leave as one message
    // that the kernel segments.
    void send_all(const udp_address& to, const std::vector<std::string>& datagrams, bool merge);
    // Writes queued datagrams in order while the socket takes them.
    void flush();
    // Stops watching and closes the socket; the receiver hears nothing more.
    void close();

    void event(int socket_handle) override;

private:
    void set_mode();
    // Writes the queue's datagrams while the socket takes them.
    void write_queue();

    rptModule& poller_;
    object<socket> socket_;
    udp_receiver* receiver_ = nullptr;
    struct queued_datagram {
        udp_address to;
        std::string bytes;
        bool merge = false;
    };
    std::deque<queued_datagram> queue_;
    udp_batch_sender sender_;
    std::unique_ptr<udp_batch_receiver> batch_receiver_;
};

}  // namespace mirn
