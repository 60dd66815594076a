/*
 * Wraps a connection stream so that bytes already read from it (first_bytes) come back as the
 * first read, after which reads, writes, close, executor and peer all go straight to the inner
 * stream.
 */
#include <utility>

#include "relay/connection_stream.h"

namespace relay {
namespace {

class replay_stream : public connection_stream {
public:
    replay_stream(std::unique_ptr<connection_stream> inner, std::string first_bytes)
        : inner_(std::move(inner)), first_bytes_(std::move(first_bytes)) {}

    // Start reports success at once and does not start the inner stream again.
    void start(std::shared_ptr<stream_owner> owner) override { owner->stream_started({}); }

    void read(std::shared_ptr<stream_owner> owner) override {
        if (first_bytes_.empty()) {
            inner_->read(std::move(owner));
            return;
        }
        // The saved bytes are handed over through a post on the inner executor, so stream_read
        // never runs inside the read call. They are cleared, so the next read goes to the inner
        // stream. The lambda captures this, so the stream must outlive the posted task.
        asio::post(inner_->executor(), [this, owner = std::move(owner)] {
            const std::string bytes = std::exchange(first_bytes_, {});
            owner->stream_read({}, bytes);
        });
    }

    void write(std::shared_ptr<stream_owner> owner, std::string_view bytes) override {
        inner_->write(std::move(owner), bytes);
    }
    void close() override { inner_->close(); }
    asio::any_io_executor executor() override { return inner_->executor(); }
    std::string peer() override { return inner_->peer(); }

private:
    const std::unique_ptr<connection_stream> inner_;
    std::string first_bytes_;
};

}  // namespace

std::unique_ptr<connection_stream> make_replay_stream(std::unique_ptr<connection_stream> inner,
                                                      std::string first_bytes) {
    return std::make_unique<replay_stream>(std::move(inner), std::move(first_bytes));
}

}  // namespace relay
