/*
 * Presents one reliable-UDP engine client as a connection_stream. udp_peer keeps a bounded inbox
 * filled by arrived(), hands at most read_piece bytes to the single waiting reader through
 * deliver(), passes writes to the engine through send_ and completes them when drained() is
 * called. ended() marks the network side as gone and close() the relay side; both fail a waiting
 * operation with connection_reset. Completions are posted to the strand rather than called
 * directly, so an owner's callback never runs inside an engine call or inside its own read or
 * write. udp_stream wraps the peer, and its destructor posts a close.
 */
#include "relay/udp_stream.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace relay {

udp_peer::udp_peer(asio::any_io_executor strand, std::uint64_t id, std::string peer,
                   std::function<void(std::uint64_t, std::string_view)> send,
                   std::function<void(std::uint64_t)> close,
                   std::function<void(std::uint64_t)> resume)
    : strand_(std::move(strand)),
      id_(id),
      peer_(std::move(peer)),
      send_(std::move(send)),
      close_(std::move(close)),
      resume_(std::move(resume)) {}

bool udp_peer::arrived(const std::string& payload) {
    // After close, payloads are reported as taken and discarded.
    if (closed_) return true;  // dropped: nobody reads any more
    // The check comes before the append, so the inbox can pass the limit by up to one payload: at
    // 255 KiB a 2 KiB payload is taken, giving 257 KiB.
    if (inbox_.size() >= inbox_limit) return false;
    inbox_ += payload;
    // Delivered from a later turn of the strand: the engine is in the middle
    // of its own call now.
    if (reader_) asio::post(strand_, [self = shared_from_this()] { self->deliver(); });
    return true;
}

std::size_t udp_peer::room() const {
    if (closed_) return std::numeric_limits<std::size_t>::max();  // dropped unread
    // min clamps an inbox past the limit to zero room, e.g. 257 KiB held gives 0, not a wrapped
    // value.
    return inbox_limit - std::min(inbox_.size(), inbox_limit);
}

void udp_peer::deliver() {
    // Two posted deliveries for one read are harmless: the second finds reader_ empty and returns.
    if (!reader_ || inbox_.empty() || closed_) return;
    // reader_ is cleared before the callback, so the owner may issue its next read from inside
    // stream_read.
    auto owner = std::exchange(reader_, nullptr);
    // A 100 KiB inbox gives 64 KiB now and 36 KiB on the next read.
    const std::size_t size = std::min(inbox_.size(), read_piece);
    const std::string piece = inbox_.substr(0, size);
    inbox_.erase(0, size);
    // The engine is told only after the erase, so it sees the freed room.
    resume_(id_);
    owner->stream_read({}, piece);
}

void udp_peer::read(std::shared_ptr<stream_owner> owner) {
    // After the network side ends, bytes still in the inbox are delivered first; only an empty
    // inbox gives connection_reset.
    if (ended_ && inbox_.empty()) {
        asio::post(strand_, [owner = std::move(owner)] {
            owner->stream_read(asio::error::connection_reset, {});
        });
        return;
    }
    reader_ = std::move(owner);
    if (!inbox_.empty()) asio::post(strand_, [self = shared_from_this()] { self->deliver(); });
}

void udp_peer::write(std::shared_ptr<stream_owner> owner, std::string_view bytes) {
    if (ended_ || closed_) {
        asio::post(strand_, [owner = std::move(owner)] {
            owner->stream_written(asio::error::connection_reset);
        });
        return;
    }
    // The engine takes all the bytes at once; the owner's completion waits for drained().
    writer_ = std::move(owner);
    send_(id_, bytes);
}

void udp_peer::drained() {
    // drained() with no write waiting does nothing.
    auto owner = std::exchange(writer_, nullptr);
    if (owner) asio::post(strand_, [owner = std::move(owner)] { owner->stream_written({}); });
}

void udp_peer::ended() {
    if (ended_) return;
    ended_ = true;
    if (auto owner = std::exchange(writer_, nullptr)) {
        asio::post(strand_, [owner = std::move(owner)] {
            owner->stream_written(asio::error::connection_reset);
        });
    }
    // With bytes still held, a waiting reader is left to take them; its read after the last byte
    // gets connection_reset.
    if (inbox_.empty()) {
        if (auto owner = std::exchange(reader_, nullptr)) {
            asio::post(strand_, [owner = std::move(owner)] {
                owner->stream_read(asio::error::connection_reset, {});
            });
        }
    }
}

void udp_peer::close() {
    if (closed_) return;
    closed_ = true;
    // Owners waiting on read or write are dropped without a completion.
    reader_.reset();
    writer_.reset();
    inbox_.clear();
    // The engine is told to reset only if the network side has not already ended, so a peer the
    // engine ended is not removed again.
    if (!ended_) close_(id_);
    ended_ = true;
}

namespace {

class udp_stream : public connection_stream {
public:
    explicit udp_stream(std::shared_ptr<udp_peer> peer) : peer_(std::move(peer)) {}
    ~udp_stream() override {
        // Posted, since the stream may be destroyed off the strand; the lambda's shared_ptr keeps
        // the peer alive until close runs.
        asio::post(peer_->executor(), [peer = peer_] { peer->close(); });
    }

    // No handshake is needed, so start completes at once, inside this call.
    void start(std::shared_ptr<stream_owner> owner) override { owner->stream_started({}); }
    void read(std::shared_ptr<stream_owner> owner) override { peer_->read(std::move(owner)); }
    void write(std::shared_ptr<stream_owner> owner, std::string_view bytes) override {
        peer_->write(std::move(owner), bytes);
    }
    void close() override { peer_->close(); }
    asio::any_io_executor executor() override { return peer_->executor(); }
    std::string peer() override { return peer_->peer(); }

private:
    const std::shared_ptr<udp_peer> peer_;
};

}  // namespace

std::unique_ptr<connection_stream> make_udp_stream(std::shared_ptr<udp_peer> peer) {
    return std::make_unique<udp_stream>(std::move(peer));
}

}  // namespace relay
