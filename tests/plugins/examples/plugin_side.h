#pragma once
// One side of a session with plugins, as a program holds it: the real plugin
// host with its plugin libraries, and the real safe channel to the other
// side over a loopback connection, whose bytes for the plugins' channel the
// host routes. What the host asks of the session (log lines, chat notices,
// message boxes) is written as lines to `output`. Used by the helper program
// of the example plugin tests and by bench/file_transfer.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/object.h"
#include <atomic>

#include "hex_text.h"
#include "rpt/safe_channel.h"
#include "rpt/safe_channel_sink.h"
#include "rpt/socket.h"

namespace qor {
class plugin_host;
class plugin_lib;
}  // namespace qor

namespace example_test {

class side_services;

struct side_options {
    bool client = true;
    // The channel of the plugins (both sides use the same).
    int channel = 3;
    // The role's configuration ("DownloadFolder", "SystemInfoConsent" ...).
    std::map<std::string, std::string> configuration;
    // What the message box answers (the person's button).
    int box_answer = 7;
    // After this many bytes for the plugins' channel, nothing more is routed,
    // as if the program had hung there (0: no limit).
    std::uint64_t route_limit = 0;
    // The byte at offset 100 of this message of the plugins' channel (the
    // first is 1) is flipped in flight (0: none).
    int corrupt_message = 0;
    // Each line the host gave: "log: ...", "chat: ...", "box: ...", and
    // "peer: HEX" for bytes that no plugin takes, unless `peer_bytes` is set.
    std::function<void(const std::string&)> output;
    // When set, it gets the bytes that no plugin takes (the safe channel's
    // delivery thread).
    std::function<void(const std::string&)> peer_bytes;
};

// The safe channel's sink: bytes of the plugins' channel go to the host.
class side_sink : public rptSafeChannelSink {
public:
    side_sink(const side_options& options, qor::plugin_host& host, bool has_plugins)
        : options_(options), host_(host), has_plugins_(has_plugins) {}

    void raw_received(const std::string&) override {}
    void packet_received(int channel, const std::string& data) override;
    void channel_status(const std::string& status) override;
    void ready() override {}

    // Nothing reaches the host after this.
    void close() { closed_ = true; }

private:
    const side_options& options_;
    qor::plugin_host& host_;
    const bool has_plugins_;
    // The safe channel delivers on one thread at a time, under its lock.
    std::uint64_t routed_ = 0;
    int messages_ = 0;
    bool limit_told_ = false;
    std::atomic<bool> closed_{false};
};

class plugin_side {
public:
    explicit plugin_side(side_options options);
    // end_session(), then the host goes (its plugins' `shutdown`).
    ~plugin_side();
    plugin_side(const plugin_side&) = delete;
    plugin_side& operator=(const plugin_side&) = delete;

    // Loads the plugin library at `path`; returns its name.
    std::string load(const std::string& path);
    // A session over `connection`: the safe channel, then an instance of
    // every loaded plugin, routed to the plugins' channel and connected.
    void start_session(mirn::object<mirn::socket> connection);
    // Takes every instance down (`stop`), then stops the safe channel.
    void end_session();

    // "command-event" `text` for plugin `name`.
    void command(const std::string& name, const std::string& text);
    // A chat line for the recording plugin, as the program hands it over.
    void chat_line(const std::string& sender, const std::string& text);
    // Bytes on the plugins' channel, past every plugin (a hostile peer).
    void send_raw(const std::string& bytes);
    // Bytes given to the safe channel and not yet handed to the connection.
    std::size_t queued_bytes() const;

private:
    side_options options_;
    std::unique_ptr<side_services> services_;
    std::unique_ptr<qor::plugin_host> host_;
    std::map<std::string, std::shared_ptr<qor::plugin_lib>> libraries_;
    mirn::object<side_sink> sink_;
    mirn::object<rptSafeChannel> channel_;
};

}  // namespace example_test
