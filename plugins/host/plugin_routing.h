#pragma once
// Which plugin gets the bytes that arrive on which channel of the safe
// channel: the dispatchers by plugin name, plugin name -> channel, channel
// -> plugin name, and the backlog of messages for channels that no plugin
// has claimed yet.
//
// The tables have a lock of their own, never the library lock: route() is
// called with the library lock held and may wait for a full dispatcher
// queue, whose thread must be able to look a channel up meanwhile. The lock
// is recursive because a directly delivering plugin, called while it is
// held, may call the host back. Lock order: library lock, then this one.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class plugin_dispatcher;

class plugin_routing {
public:
    // Channels up to this number are the session's own (-2 the safe
    // channel's acknowledgements, -1 requests between the programs, 2 the
    // chat; 0 and 1 kept free): no plugin may take one.
    static constexpr int highest_session_channel = 2;
    // The backlog of unclaimed channels holds at most this many bytes (room
    // for two packets of the safe channel's largest size) on at most this
    // many channels; what does not fit is dropped with a log line.
    static constexpr std::size_t max_backlog_bytes = 32u << 20;
    static constexpr std::size_t max_backlog_channels = 16;

    enum class claim {
        routed,       // the channel now belongs to the plugin
        no_instance,  // the plugin has no instance: nothing changed
        not_forced,   // the plugin has no channel yet and force was not given
        refused,      // a session channel, or another plugin's (logged)
    };

    using log_function = std::function<void(const std::string&)>;
    explicit plugin_routing(log_function log);

    void add_dispatcher(const std::string& name, std::shared_ptr<plugin_dispatcher> dispatcher);
    // Forgets the plugin's dispatcher and channel; returns the dispatcher
    // (null when it had none), which the caller finishes outside the lock.
    std::shared_ptr<plugin_dispatcher> remove(const std::string& name);
    std::shared_ptr<plugin_dispatcher> dispatcher(const std::string& name) const;
    // Every dispatcher, by plugin name.
    std::vector<std::string> names() const;

    std::optional<int> channel_of(const std::string& name) const;
    std::optional<std::string> plugin_on(int channel) const;

    // Bytes that arrived on `channel`: to the dispatcher of the plugin that
    // owns it, else into the backlog. Delivery failures are logged.
    void route(int channel, std::string bytes);
    // Routes `channel` to plugin `name` ("set-channel"); messages held for
    // the channel go to the plugin first, in arrival order.
    claim set_channel(const std::string& name, int channel, bool force);

    // Drops the backlog (the session stopped).
    void clear_backlog();
    std::size_t backlog_messages(int channel) const;

private:
    void hold(int channel, std::string bytes);  // lock_ is held
    void deliver(const std::string& name, plugin_dispatcher& dispatcher, std::string bytes,
                 bool wait_for_room);

    const log_function log_;
    mutable std::recursive_mutex lock_;
    // Guarded by lock_.
    std::map<std::string, std::shared_ptr<plugin_dispatcher>> dispatchers_;
    std::map<std::string, int> plugin_channels_;
    std::map<int, std::string> channel_plugins_;
    std::map<int, std::vector<std::string>> unknown_messages_;
    std::size_t backlog_bytes_ = 0;
};

}  // namespace qor
