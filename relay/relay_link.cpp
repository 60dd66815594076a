/*
 * Carries one program's session stream to another relay over a single outgoing TCP connection.
 * open splits host:port and connects at once when both parts are numeric, or resolves first. After
 * that, the stream's start, read and write callbacks drive everything on the owner's strand.
 * Output is gathered in outgoing_ and swapped into writing_, so only one write is in flight.
 * Incoming frames are unpacked and sub-channel 1 bytes go to the owner, and closed_ makes every
 * callback that arrives after close or fail do nothing.
 */
#include "relay/relay_link.h"

#include <charconv>
#include <utility>

#include "core/log_text.h"
#include "rpt/error_text.h"

namespace relay {
namespace {

constexpr const char* function = "relay::relay_link";

}  // namespace

relay_link::relay_link(asio::any_io_executor strand, std::weak_ptr<link_events> owner)
    : strand_(std::move(strand)), owner_(std::move(owner)), resolver_(strand_) {}

void relay_link::open(const std::string& holder, std::string opening) {
    holder_ = holder;
    // Put at the front, so the opening goes out before any frames that send queued before open.
    outgoing_.insert(0, opening);
    // rfind takes the last colon, so a host that holds colons keeps them: "h:1:443" gives host
    // "h:1" and port "443".
    const std::size_t colon = holder.rfind(':');
    if (colon == std::string::npos) {
        fail("the holding relay's address " + mirn::loggable(holder) + " is not host:port");
        return;
    }
    const std::string host = holder.substr(0, colon);
    const std::string port = holder.substr(colon + 1);
    // A numeric address needs no resolver (which runs on a thread of its own).
    asio::error_code not_numeric;
    const auto address = asio::ip::make_address(host, not_numeric);
    unsigned long number = 0;
    const auto parsed = std::from_chars(port.data(), port.data() + port.size(), number);
    // Port "443" gives 443; "0", "70000" or "44x" fail these checks and go to the resolver
    // instead.
    if (!not_numeric && parsed.ec == std::errc() && parsed.ptr == port.data() + port.size() &&
        number > 0 && number <= 65535) {
        connect({asio::ip::tcp::endpoint(address, static_cast<std::uint16_t>(number))});
        return;
    }
    // The lambda holds a shared_ptr to the link, so the link lives until the resolve completes or
    // close cancels it.
    resolver_.async_resolve(
        host, port,
        [self = shared_from_this()](const asio::error_code& error,
                                    const asio::ip::tcp::resolver::results_type& results) {
            if (error) {
                self->fail("the holding relay's address cannot be resolved: " + error.message());
            } else if (!self->closed_) {
                self->connect({results.begin(), results.end()});
            }
        });
}

void relay_link::connect(const std::vector<asio::ip::tcp::endpoint>& addresses) {
    auto socket = std::make_shared<asio::ip::tcp::socket>(strand_);
    asio::async_connect(*socket, addresses,
                        [self = shared_from_this(), socket](const asio::error_code& error,
                                                            const asio::ip::tcp::endpoint&) {
                            if (error) {
                                self->fail("the holding relay cannot be reached: " +
                                           error.message());
                            } else if (!self->closed_) {
                                self->stream_ = make_plain_stream(std::move(*socket));
                                self->stream_->start(self);
                            }
                        });
}

void relay_link::stream_started(const asio::error_code& error) {
    if (error) {
        fail("the link could not be started: " + error.message());
        return;
    }
    if (!outgoing_.empty()) write_next();
    resume_reading();
}

bool relay_link::send(std::string_view bytes) {
    if (!queue(1, bytes)) return false;
    // Example: 900 KiB queued plus a 200 KiB send is above high_water (1 MiB), so the caller is
    // told to stop reading.
    told_full_ = outgoing_.size() + writing_.size() > high_water;
    return told_full_;
}

void relay_link::send_control(std::string_view message) { queue(0, message); }

bool relay_link::queue(std::uint16_t sub_channel, std::string_view bytes) {
    if (closed_) return false;
    // Counts both buffers, because bytes in flight are not yet written.
    if (outgoing_.size() + writing_.size() + bytes.size() > max_output) {
        fail("the holding relay does not read the stream: its link's output is above the bound");
        return false;
    }
    mirn::mux_frame::append(outgoing_, sub_channel, bytes, function);
    // Before the stream exists, frames just wait; stream_started sends them.
    if (stream_ && !writing_active_) write_next();
    return true;
}

void relay_link::write_next() {
    writing_active_ = true;
    // writing_ is empty here (it is cleared after each write), so the swap moves every queued byte
    // out and leaves outgoing_ empty for new frames.
    writing_.swap(outgoing_);
    stream_->write(shared_from_this(), writing_);
}

void relay_link::stream_written(const asio::error_code& error) {
    if (closed_) return;
    if (error) {
        fail("writing to the holding relay failed: " + error.message());
        return;
    }
    writing_.clear();
    writing_active_ = false;
    if (!outgoing_.empty()) write_next();
    // link_drained is reported once for each full signal given by send, as soon as what remains is
    // at most high_water.
    if (told_full_ && outgoing_.size() + writing_.size() <= high_water) {
        told_full_ = false;
        if (const auto owner = owner_.lock()) owner->link_drained();
    }
}

void relay_link::pause_reading() { paused_ = true; }

void relay_link::resume_reading() {
    paused_ = false;
    if (closed_ || !stream_ || reading_) return;
    reading_ = true;
    stream_->read(shared_from_this());
}

void relay_link::stream_read(const asio::error_code& error, std::string_view bytes) {
    reading_ = false;
    if (closed_) return;
    if (error) {
        fail(error == asio::error::eof ? "the holding relay closed the link" : error.message());
        return;
    }
    try {
        input_.push(bytes, function, [this](std::uint16_t sub_channel, std::string& payload) {
            // Frames of other sub-channels are dropped; returning false stops the unpacking once
            // link_bytes has closed the link.
            if (sub_channel != 1 || closed_) return !closed_;
            if (const auto owner = owner_.lock()) owner->link_bytes(payload);
            return !closed_;
        });
    } catch (...) {
        fail("the holding relay sent damage: " + mirn::loggable(mirn::current_error_text(), 256));
        return;
    }
    // If link_bytes asked for a pause, the next read is left to resume_reading.
    if (!paused_) resume_reading();
}

void relay_link::fail(const std::string& why) {
    if (closed_) return;
    // close runs first and sets closed_, so a later fail returns at once and link_closed is
    // reported only once.
    close();
    if (const auto owner = owner_.lock()) owner->link_closed(why);
}

void relay_link::close() {
    if (closed_) return;
    closed_ = true;
    resolver_.cancel();
    if (stream_) stream_->close();
    outgoing_.clear();
}

}  // namespace relay
