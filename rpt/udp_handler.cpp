#include "rpt/udp_handler.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include "core/exception.h"
#include "core/library_lock.h"

namespace mirn {
namespace {

constexpr int mode_idle = 0;
constexpr int mode_output_pending = 3;
// Batches of messages read per poller event before the poller serves other
// sockets.
constexpr int max_batches_per_event = 4;
// Queued datagrams handed to one batch write.
constexpr std::size_t max_written_per_batch = 256;
// Several windows of full datagrams.
constexpr int udp_buffer_size = 4 << 20;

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
    batch_receiver_ = std::make_unique<udp_batch_receiver>(s->handle());
    poller_.add(s->handle(), object<rptModuleSink>(this), mode_idle);
    socket_ = std::move(s);
    receiver_ = receiver;
}

std::uint16_t udp_handler::local_port() const {
    library_guard guard;
    return socket_ ? socket_->local_port() : 0;
}

void udp_handler::sendto(const udp_address& to, const std::string& datagram) {
    send_all(to, std::vector<std::string>{datagram}, false);
}

void udp_handler::send_all(const udp_address& to, const std::vector<std::string>& datagrams,
                           bool merge) {
    library_guard guard;
    if (!socket_) MIRN_THROW_LOCATION("mirn::udp_handler::sendto");
    std::size_t sent = 0;
    if (queue_.empty()) {
        std::vector<outgoing_datagram> batch;
        batch.reserve(datagrams.size());
        for (const std::string& datagram : datagrams) batch.push_back({to, datagram, merge});
        sent = sender_.send(socket_->handle(), batch);
        if (sent == datagrams.size()) return;
    }
    for (std::size_t i = sent; i < datagrams.size() && queue_.size() < max_queued; ++i) {
        queue_.push_back({to, datagrams[i], merge});
    }
    set_mode();
}

void udp_handler::write_queue() {
    std::vector<outgoing_datagram> batch;
    while (!queue_.empty()) {
        batch.clear();
        for (std::size_t i = 0; i < queue_.size() && i < max_written_per_batch; ++i) {
            batch.push_back({queue_[i].to, queue_[i].bytes, queue_[i].merge});
        }
        const std::size_t sent = sender_.send(socket_->handle(), batch);
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(sent));
        if (sent < batch.size()) break;
    }
}

void udp_handler::flush() {
    library_guard guard;
    if (!socket_) return;
    write_queue();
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
    // The batch reader stays: close may come from inside its callback.
    socket_.reset();
}

void udp_handler::event(int /*socket_handle*/) {
    library_guard guard;
    if (!socket_) return;
    const object<socket> s = socket_;
    try {
        flush();
        // The receiver may close this handler while it is told of a
        // datagram: it then hears nothing more of the batch.
        const udp_batch_receiver::datagram_handler each = [this](std::string_view bytes,
                                                                 const udp_address& from) {
            if (receiver_ != nullptr) receiver_->datagram_arrived(bytes, from);
        };
        for (int batches = 0; batches < max_batches_per_event && receiver_ != nullptr; ++batches) {
            if (batch_receiver_->receive(each) < udp_batch_receiver::max_messages) break;
        }
    } catch (const exception&) {
        // A failed write loses nothing that the engine does not send again.
    }
    if (receiver_ != nullptr) receiver_->batch_done();
}

}  // namespace mirn
