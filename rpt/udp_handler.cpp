#include "rpt/udp_handler.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include "core/exception.h"
#include "core/library_lock.h"

namespace mirn {
namespace {

constexpr int mode_idle = 0;
constexpr int mode_output_pending = 3;
// Datagrams read per poller event before the poller serves other sockets.
constexpr int max_reads_per_event = 64;
// The largest UDP datagram: this engine sends at most 1,200 bytes, but a
// peer of the older engine sends each of its writes as one datagram.
constexpr std::size_t receive_size = 65536;
// Several windows of full datagrams.
constexpr int udp_buffer_size = 4 << 20;

udp_address address_of(const sockaddr_in& a) {
    return {ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
}

}  // namespace

udp_handler::~udp_handler() { close(); }

void udp_handler::open(std::uint16_t local_port, udp_receiver* receiver) {
    library_guard guard;
    object<socket> s(new socket(socket_kind::datagram, INADDR_ANY, local_port));
    s->listen(0);  // binds
    s->set_nonblocking(true);
    // A burst of a full window must not overflow the socket's buffers; the
    // system caps the sizes at its limits.
    const int buffer_size = udp_buffer_size;
    (void)::setsockopt(s->handle(), SOL_SOCKET, SO_RCVBUF, &buffer_size, sizeof buffer_size);
    (void)::setsockopt(s->handle(), SOL_SOCKET, SO_SNDBUF, &buffer_size, sizeof buffer_size);
    poller_.add(s->handle(), object<rptModuleSink>(this), mode_idle);
    socket_ = std::move(s);
    receiver_ = receiver;
}

std::uint16_t udp_handler::local_port() const {
    library_guard guard;
    return socket_ ? socket_->local_port() : 0;
}

void udp_handler::sendto(const udp_address& to, const std::string& datagram) {
    library_guard guard;
    if (!socket_) MIRN_THROW_LOCATION("mirn::udp_handler::sendto");
    if (queue_.empty() && socket_->sendto(datagram, ipv4_address(to.address, to.port))) return;
    if (queue_.size() < max_queued) queue_.emplace_back(to, datagram);
    set_mode();
}

void udp_handler::flush() {
    library_guard guard;
    if (!socket_) return;
    while (!queue_.empty()) {
        const auto& [to, datagram] = queue_.front();
        if (!socket_->sendto(datagram, ipv4_address(to.address, to.port))) break;
        queue_.pop_front();
    }
    set_mode();
}

void udp_handler::set_mode() {
    poller_.change(socket_->handle(), queue_.empty() ? mode_idle : mode_output_pending);
}

void udp_handler::close() {
    library_guard guard;
    receiver_ = nullptr;
    queue_.clear();
    if (!socket_) return;
    if (poller_.registered(socket_->handle())) poller_.remove(socket_->handle());
    socket_.reset();
}

void udp_handler::event(int /*socket_handle*/) {
    library_guard guard;
    if (!socket_) return;
    const object<socket> s = socket_;
    try {
        flush();
        // Read straight into a buffer kept at full size: the socket's own
        // receive would clear 64 KiB for every datagram.
        if (buffer_.size() != receive_size) buffer_.resize(receive_size);
        for (int reads = 0; reads < max_reads_per_event && receiver_ != nullptr; ++reads) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t got = ::recvfrom(s->handle(), buffer_.data(), buffer_.size(), 0,
                                           reinterpret_cast<sockaddr*>(&from), &length);
            if (got < 0) break;  // nothing waiting (or an error the next event sees again)
            datagram_.assign(buffer_.data(), static_cast<std::size_t>(got));
            receiver_->datagram_arrived(datagram_, address_of(from));
        }
    } catch (const exception&) {
        // A failed write loses nothing that the engine does not send again.
    }
    if (receiver_ != nullptr) receiver_->batch_done();
}

}  // namespace mirn
