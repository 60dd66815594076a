#pragma once
// This relay's end of a link to the relay that holds a session's desk
// stream: it carries one program's session stream there, so the program
// keeps its one connection here. The link speaks the multiplexer: an
// opening that proves the shared secret (relay_link_claim), then frames on
// sub-channel 1 both ways; frames of other sub-channels from the holding
// relay are dropped.
//
// It lives on the strand of the connection it serves and reports there; its
// output is bounded like a connection's: above high_water the sender is
// told to stop reading until link_drained, past max_output the link closes.

#include <asio.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "relay/connection_stream.h"
#include "rpt/mux_frame.h"

namespace relay {

// What a link reports to the connection it serves, on that connection's strand.
class link_events {
public:
    virtual ~link_events() = default;
    // Stream bytes from the holding relay.
    virtual void link_bytes(std::string_view bytes) = 0;
    // The link's output fell below high_water after send() said it was above.
    virtual void link_drained() = 0;
    // The link is gone (closed by either relay, or it could not be made).
    virtual void link_closed(const std::string& why) = 0;
};

class relay_link : public stream_owner, public std::enable_shared_from_this<relay_link> {
public:
    static constexpr std::size_t high_water = 1u << 20;
    static constexpr std::size_t max_output = 16u << 20;

    relay_link(asio::any_io_executor strand, std::weak_ptr<link_events> owner);

    // Connects to `holder` (host:port) and sends `opening`; stream bytes
    // sent meanwhile wait in the output.
    void open(const std::string& holder, std::string opening);
    // Queues stream bytes for the holding relay. True when the output is now
    // above high_water: the caller stops reading until link_drained.
    bool send(std::string_view bytes);
    // Queues `message` on sub-channel 0: the program's keep-alive, so that
    // the holding relay does not close a quiet pipe's link as idle.
    void send_control(std::string_view message);
    // Stops and restarts reading from the holding relay (its bytes have
    // nowhere to go while the program's output is full).
    void pause_reading();
    void resume_reading();
    // Closes the link without reporting link_closed.
    void close();

    void stream_started(const asio::error_code& error) override;
    void stream_read(const asio::error_code& error, std::string_view bytes) override;
    void stream_written(const asio::error_code& error) override;

private:
    void connect(const std::vector<asio::ip::tcp::endpoint>& addresses);
    bool queue(std::uint16_t sub_channel, std::string_view bytes);
    void write_next();
    void fail(const std::string& why);

    const asio::any_io_executor strand_;
    const std::weak_ptr<link_events> owner_;
    asio::ip::tcp::resolver resolver_;
    std::string holder_;
    std::unique_ptr<connection_stream> stream_;
    mirn::mux_frame::buffer input_;
    std::string outgoing_;
    std::string writing_;
    bool writing_active_ = false;
    bool told_full_ = false;
    bool reading_ = false;
    bool paused_ = false;
    bool closed_ = false;
};

}  // namespace relay
