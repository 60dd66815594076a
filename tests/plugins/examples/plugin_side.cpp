/*
 * Backs one session side with the real plugin host and the safe channel. start_session builds a
 * side_sink and an rptSafeChannel, whose factory hands over the single loopback connection; it
 * then gives each loaded plugin an instance on the plugins' channel. Incoming packets pass through
 * the sink, which applies the route-limit and corruption options before routing them to the host
 * or reporting them as peer bytes. side_services echoes the host's log, chat and message-box
 * requests as output lines. end_session takes things down in reverse order and runs before the
 * host is destroyed.
 */
#include "plugin_side.h"

#include <mutex>
#include <stdexcept>

#include "../host/host_test_support.h"
#include "core/packet.h"
#include "plugins/host/plugin_host.h"
#include "plugins/host/plugin_lib.h"
#include "rpt/channel.h"
#include "rpt/rpt_socket.h"

namespace example_test {

namespace {

// A one-line form of a text with line breaks.
std::string one_line(std::string text) {
    // Searching on from `at` is safe because the inserted text has no line break, so "a\nb"
    // becomes a, backslash, n, b on one line.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
        text.replace(at, 1, "\\n");
    }
    return text;
}

// Hands the safe channel the one connection of the session.
class one_connection_factory : public rptChannelFactory {
public:
    explicit one_connection_factory(mirn::object<mirn::socket> connection)
        : connection_(std::move(connection)) {}

    mirn::object<rptChannel> get_channel(mirn::object<rptChannelSink> sink) override {
        // The lock keeps two concurrent calls from both taking the one connection.
        std::lock_guard guard(lock_);
        if (!connection_) throw std::runtime_error("the session's connection is gone");
        mirn::object<rptChannel> channel(new rptChannel(std::move(sink)));
        mirn::object<rptSocket> transport(new rptSocket);
        transport->start(channel, std::move(connection_));
        channel->attach(transport);
        return channel;
    }

private:
    std::mutex lock_;
    mirn::object<mirn::socket> connection_;  // guarded by lock_
};

}  // namespace

// The session's services: recorded as the host tests record them, and
// written out line by line.
class side_services : public host_test::recording_services {
public:
    explicit side_services(std::function<void(const std::string&)> output)
        : output_(std::move(output)) {}

    void log(const std::string& line) override {
        recording_services::log(line);
        output_("log: " + line);
    }
    void plugin_chat(const std::string& text, bool own) override {
        output_(std::string("chat: ") + (own ? "own " : "") + one_line(text));
    }
    int message_box(std::int32_t owner, const std::string& text_key, const std::string& caption_key,
                    std::int32_t type) override {
        // Only the text key is flattened to one line; the answer still comes from
        // recording_services, which holds box_answer.
        output_("box: " + one_line(text_key) + " | " + caption_key + " | " + std::to_string(type));
        return recording_services::message_box(owner, text_key, caption_key, type);
    }

private:
    std::function<void(const std::string&)> output_;
};

void side_sink::packet_received(int channel, const std::string& data) {
    // Packets for other channels, and everything after close(), are dropped.
    if (channel != options_.channel || closed_) return;
    // A message that would push the total past route_limit is dropped and not counted. For
    // example, with a limit of 2,000,000 and 1,990,000 already routed, a 20,000-byte message is
    // dropped. The notice "route limit reached" is printed only once.
    if (options_.route_limit != 0 && routed_ + data.size() > options_.route_limit) {
        if (!limit_told_) options_.output("route limit reached");
        limit_told_ = true;
        return;
    }
    routed_ += data.size();
    std::string bytes = data;
    // messages_ counts only routed messages, starting from 1. The flip needs a message longer than
    // 100 bytes; a shorter one at that number passes unchanged.
    if (++messages_ == options_.corrupt_message && bytes.size() > 100) bytes[100] ^= 0x01;
    // Without plugins, the bytes go to peer_bytes when it is set, and otherwise out as a hex
    // "peer:" line.
    if (has_plugins_) {
        host_.route(channel, std::move(bytes));
    } else if (options_.peer_bytes) {
        options_.peer_bytes(bytes);
    } else {
        options_.output("peer: " + to_hex(bytes));
    }
}

void side_sink::channel_status(const std::string& status) { options_.output("channel " + status); }

plugin_side::plugin_side(side_options options)
    : options_(std::move(options)),
      services_(std::make_unique<side_services>(options_.output)),
      host_(std::make_unique<qor::plugin_host>(*services_)) {
    services_->client = options_.client;
    services_->configuration = options_.configuration;
    services_->box_answer = options_.box_answer;
    services_->status = 6;  // connected
}

plugin_side::~plugin_side() {
    // The session ends first, so the instances stop and the channel thread is gone before the host
    // they use is destroyed.
    end_session();
    host_.reset();
}

std::string plugin_side::load(const std::string& path) {
    std::shared_ptr<qor::plugin_lib> lib = host_->load_library(path, nullptr, path);
    // A library with the same name replaces the earlier entry.
    libraries_[lib->name()] = lib;
    return lib->name();
}

void plugin_side::start_session(mirn::object<mirn::socket> connection) {
    // Any earlier session is ended first, so only one channel exists at a time.
    end_session();
    // has_plugins is fixed when the session starts; libraries loaded later do not change how this
    // sink routes.
    sink_ = mirn::object<side_sink>(new side_sink(options_, *host_, !libraries_.empty()));
    channel_ = mirn::object<rptSafeChannel>(new rptSafeChannel(-2, sink_));
    channel_->start(mirn::object<rptChannelFactory>(new one_connection_factory(std::move(connection))),
                    options_.client, -1, options_.client ? "version 3.0.4" : "");
    host_->set_peer_channel(channel_);
    for (const auto& [name, lib] : libraries_) {
        host_->add_pin(lib, 0, "1.0");
        host_->set_channel(name, options_.channel, true);
        host_->connect_instance(name, 1);
    }
}

void plugin_side::end_session() {
    if (!channel_) return;
    // The order matters. Instances are taken down first. Then the sink is closed so no more bytes
    // reach the host, and the host drops the peer channel and its backlog. Only then is the
    // channel's thread stopped and awaited, with 30000 as the limit.
    host_->take_down("");
    sink_->close();
    host_->set_peer_channel({});
    host_->clear_backlog();
    channel_->stop(0);
    channel_->wait_thread_end(30000);
    channel_ = {};
    sink_ = {};
}

void plugin_side::command(const std::string& name, const std::string& text) {
    host_->send_command_event(name, text);
}

void plugin_side::chat_line(const std::string& sender, const std::string& text) {
    mirn::packet packet;
    for (const char* value : {text.c_str(), sender.c_str(), "chat", "record-data", "QORGlint",
                              "plugin-command"}) {
        mirn::push(packet, value);
    }
    host_->deliver_event("recording", packet);
}

void plugin_side::send_raw(const std::string& bytes) {
    // Without a session, the bytes are dropped.
    if (channel_) channel_->send(options_.channel, bytes);
}

std::size_t plugin_side::queued_bytes() const { return channel_ ? channel_->queued_bytes() : 0; }

}  // namespace example_test
