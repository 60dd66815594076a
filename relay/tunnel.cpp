/*
 * Runs one HTTP tunnel on its strand, between the relay connection (through tunnel_stream) and the
 * web carriers. A read parks its owner in reader_, and pull asks the POST carrier for one piece. A
 * write parks its bytes in unsent_, and push_down hands slices of them to the GET carrier, each
 * slice limited by what is left of the GET answer's fixed length. fail answers any waiting owner,
 * and every later call, with a reset. close cuts the carriers and runs on_close once.
 */
#include "relay/tunnel.h"

#include <algorithm>
#include <utility>

namespace relay {

tunnel::tunnel(asio::any_io_executor strand, std::uint64_t id, std::string peer,
               std::function<void(const tunnel*)> on_close)
    : strand_(std::move(strand)),
      id_(id),
      peer_(std::move(peer)),
      on_close_(std::move(on_close)),
      log_(peer_) {}

void tunnel::attach_get(const std::shared_ptr<tunnel_carrier>& carrier) {
    if (closed_) {
        carrier->refuse("404 Not Found", "the tunnel has ended");
        return;
    }
    if (get_) {
        carrier->refuse("409 Conflict", "the tunnel already has a GET");
        return;
    }
    get_ = carrier;
    get_left_ = get_answer_size;
    carrier->get_accepted();
    push_down();
}

void tunnel::attach_post(const std::shared_ptr<tunnel_carrier>& carrier, std::uint64_t body_size) {
    if (closed_) {
        carrier->refuse("404 Not Found", "the tunnel has ended");
        return;
    }
    if (post_) {
        carrier->refuse("409 Conflict", "the tunnel already has a POST");
        return;
    }
    // An empty POST is never kept as post_, so another POST may attach at once.
    if (body_size == 0) return;  // the carrier answers an empty POST itself
    post_ = carrier;
    pull();
}

void tunnel::read(std::shared_ptr<stream_owner> owner) {
    if (failure_) {
        asio::post(strand_, [owner = std::move(owner), error = failure_] {
            owner->stream_read(error, {});
        });
        return;
    }
    reader_ = std::move(owner);
    pull();
}

void tunnel::pull() {
    if (closed_ || !reader_ || !post_ || reading_) return;
    reading_ = true;
    post_->read_body(shared_from_this());
}

void tunnel::body_arrived(const tunnel_carrier* carrier, std::string bytes, bool last) {
    // A late callback from a carrier that is no longer the POST is ignored.
    if (carrier != post_.get()) return;
    reading_ = false;
    if (last) post_.reset();
    // An empty piece gives the reader nothing, so the next one is asked for instead; after the
    // last piece post_ is empty, and pull waits for the next POST.
    if (bytes.empty()) {
        pull();
        return;
    }
    // reader_ is emptied before the callback, because stream_read may call read again and set a
    // new reader.
    auto owner = std::move(reader_);
    reader_.reset();
    if (owner) owner->stream_read({}, bytes);
}

void tunnel::write(std::shared_ptr<stream_owner> owner, std::string_view bytes) {
    if (failure_) {
        asio::post(strand_, [owner = std::move(owner), error = failure_] {
            owner->stream_written(error);
        });
        return;
    }
    writer_ = std::move(owner);
    unsent_ = bytes;
    push_down();
}

void tunnel::push_down() {
    if (closed_ || !writer_ || sending_) return;
    // Every byte is sent, or the write was empty: writer_ is cleared before the owner is told, so
    // the owner may write again from its callback.
    if (unsent_.empty()) {
        auto owner = std::move(writer_);
        writer_.reset();
        owner->stream_written({});
        return;
    }
    if (!get_) return;  // the next GET takes the bytes
    // Example: with 10 MiB unsent and 4 MiB left in the GET answer, 4 MiB go now and the rest
    // waits for the next GET.
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(unsent_.size(), get_left_));
    sending_ = true;
    sender_ = get_.get();
    get_left_ -= size;
    // The writer's buffer lives as long as the writer.
    get_->send_body(shared_from_this(), unsent_.substr(0, size), writer_);
    unsent_.remove_prefix(size);
    // The carrier finishes the answer by itself once its body is sent.
    if (get_left_ == 0) get_.reset();
}

void tunnel::body_sent(const tunnel_carrier* carrier) {
    if (carrier != sender_) return;
    sending_ = false;
    sender_ = nullptr;
    push_down();
}

void tunnel::carrier_failed(const tunnel_carrier* carrier, const std::string& why) {
    // A carrier that is done with its request loses nothing when it goes.
    if (carrier == get_.get() || carrier == post_.get() || carrier == sender_) {
        fail(why);
    }
}

void tunnel::fail(const std::string& why) {
    if (failure_ || closed_) return;
    log_.line("tunnel " + std::to_string(id_) + ": " + why);
    failure_ = asio::error::connection_reset;
    if (auto owner = std::exchange(reader_, nullptr)) owner->stream_read(failure_, {});
    if (auto owner = std::exchange(writer_, nullptr)) owner->stream_written(failure_);
}

void tunnel::close() {
    if (closed_) return;
    closed_ = true;
    if (auto carrier = std::exchange(get_, nullptr)) carrier->cut();
    if (auto carrier = std::exchange(post_, nullptr)) carrier->cut();
    reader_.reset();
    writer_.reset();
    // The exchange empties on_close_, so the registry's callback runs only once.
    if (auto done = std::exchange(on_close_, nullptr)) done(this);
}

namespace {

class tunnel_stream : public connection_stream {
public:
    explicit tunnel_stream(std::shared_ptr<tunnel> tunnel) : tunnel_(std::move(tunnel)) {}
    ~tunnel_stream() override {
        // The close is posted so that it runs on the tunnel's strand; the captured shared_ptr
        // keeps the tunnel alive until it runs.
        asio::post(tunnel_->executor(), [tunnel = tunnel_] { tunnel->close(); });
    }

    void start(std::shared_ptr<stream_owner> owner) override { owner->stream_started({}); }
    void read(std::shared_ptr<stream_owner> owner) override { tunnel_->read(std::move(owner)); }
    void write(std::shared_ptr<stream_owner> owner, std::string_view bytes) override {
        tunnel_->write(std::move(owner), bytes);
    }
    void close() override { tunnel_->close(); }
    asio::any_io_executor executor() override { return tunnel_->executor(); }
    std::string peer() override { return tunnel_->peer(); }

private:
    const std::shared_ptr<tunnel> tunnel_;
};

}  // namespace

std::unique_ptr<connection_stream> make_tunnel_stream(std::shared_ptr<tunnel> tunnel) {
    return std::make_unique<tunnel_stream>(std::move(tunnel));
}

}  // namespace relay
