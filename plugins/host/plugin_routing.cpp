/*
 * Routes bytes that arrive on numbered channels to the dispatcher of the plugin that owns the
 * channel, using three maps guarded by one lock: dispatchers by plugin name, plugin name to
 * channel, and channel back to plugin name. remove and set_channel change the two channel maps
 * together so that they stay exact mirrors of each other. Bytes for a channel with no owner go
 * into a backlog whose total bytes and number of channels are both capped. When set_channel later
 * gives that channel to a plugin, the backlog is handed over first. route delivers outside the
 * lock and may wait for room; the backlog is delivered under the lock and never waits.
 */
#include "plugins/host/plugin_routing.h"

#include <exception>
#include <utility>

#include "plugins/host/plugin_dispatcher.h"

namespace qor {

plugin_routing::plugin_routing(log_function log) : log_(std::move(log)) {}

void plugin_routing::add_dispatcher(const std::string& name,
                                    std::shared_ptr<plugin_dispatcher> dispatcher) {
    std::lock_guard guard(lock_);
    // Replaces any dispatcher already stored under the same name; the plugin's channel entries
    // stay as they are.
    dispatchers_[name] = std::move(dispatcher);
}

std::shared_ptr<plugin_dispatcher> plugin_routing::remove(const std::string& name) {
    std::lock_guard guard(lock_);
    // Both channel entries are erased before the dispatcher, so a later route on the old channel
    // finds no owner and goes to the backlog.
    if (auto channel = plugin_channels_.find(name); channel != plugin_channels_.end()) {
        channel_plugins_.erase(channel->second);
        plugin_channels_.erase(channel);
    }
    auto found = dispatchers_.find(name);
    if (found == dispatchers_.end()) return nullptr;
    std::shared_ptr<plugin_dispatcher> dispatcher = std::move(found->second);
    dispatchers_.erase(found);
    return dispatcher;
}

std::shared_ptr<plugin_dispatcher> plugin_routing::dispatcher(const std::string& name) const {
    std::lock_guard guard(lock_);
    auto found = dispatchers_.find(name);
    // The shared_ptr is copied out, so the caller keeps the dispatcher alive even if remove runs
    // meanwhile.
    return found == dispatchers_.end() ? nullptr : found->second;
}

std::vector<std::string> plugin_routing::names() const {
    std::lock_guard guard(lock_);
    std::vector<std::string> names;
    // std::map iterates in key order, so the names come out sorted.
    for (const auto& entry : dispatchers_) names.push_back(entry.first);
    return names;
}

std::optional<int> plugin_routing::channel_of(const std::string& name) const {
    std::lock_guard guard(lock_);
    auto found = plugin_channels_.find(name);
    if (found == plugin_channels_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> plugin_routing::plugin_on(int channel) const {
    std::lock_guard guard(lock_);
    auto found = channel_plugins_.find(channel);
    if (found == channel_plugins_.end()) return std::nullopt;
    return found->second;
}

void plugin_routing::route(int channel, std::string bytes) {
    std::string name;
    std::shared_ptr<plugin_dispatcher> target;
    {
        std::lock_guard guard(lock_);
        // Only an owner that also has a dispatcher becomes the target; either lookup failing
        // leaves target null.
        if (auto owner = channel_plugins_.find(channel); owner != channel_plugins_.end()) {
            name = owner->second;
            if (auto found = dispatchers_.find(name); found != dispatchers_.end()) {
                target = found->second;
            }
        }
        if (!target) {
            // Called while the lock is held, which hold requires because it changes
            // unknown_messages_ and backlog_bytes_.
            hold(channel, std::move(bytes));
            return;
        }
    }
    // Outside the lock: a full queue makes this wait for the plugin's thread.
    deliver(name, *target, std::move(bytes), true);
}

void plugin_routing::hold(int channel, std::string bytes) {
    log_("** um : " + std::to_string(channel) + " " + bytes.substr(0, 10));
    auto held = unknown_messages_.find(channel);
    // The channel cap applies only to a channel that has no held messages yet; a channel already
    // held always passes this check and meets only the byte cap.
    if (held == unknown_messages_.end() && unknown_messages_.size() >= max_backlog_channels) {
        log_("message for unclaimed channel " + std::to_string(channel) + " dropped: " +
             std::to_string(max_backlog_channels) + " unclaimed channels are already held");
        return;
    }
    // Example: with 32 MiB minus 100 bytes already held, a 200-byte message is dropped while an
    // 80-byte one is kept.
    if (backlog_bytes_ + bytes.size() > max_backlog_bytes) {
        log_("message of " + std::to_string(bytes.size()) + " bytes for unclaimed channel " +
             std::to_string(channel) + " dropped: the backlog holds " +
             std::to_string(backlog_bytes_) + " bytes, at most " +
             std::to_string(max_backlog_bytes));
        return;
    }
    // backlog_bytes_ is the total over all channels; set_channel subtracts what it hands over and
    // clear_backlog resets it.
    backlog_bytes_ += bytes.size();
    unknown_messages_[channel].push_back(std::move(bytes));
}

void plugin_routing::deliver(const std::string& name, plugin_dispatcher& dispatcher,
                             std::string bytes, bool wait_for_room) {
    // The size is taken before bytes is moved into the dispatcher, so every log line below can
    // still report it.
    const std::size_t size = bytes.size();
    try {
        const bool taken = wait_for_room ? dispatcher.deliver(std::move(bytes))
                                         : dispatcher.deliver_now(std::move(bytes));
        // A false result means the dispatcher refused the bytes; they are logged and lost, with
        // nothing returned to the caller.
        if (!taken) {
            log_("plugin " + name + " is being taken down: " + std::to_string(size) +
                 " bytes not delivered");
        }
    } catch (const std::exception& e) {
        log_("plugin " + name + ": " + std::to_string(size) + " bytes not delivered: " + e.what());
    } catch (...) {
        log_("plugin " + name + ": " + std::to_string(size) + " bytes not delivered");
    }
}

plugin_routing::claim plugin_routing::set_channel(const std::string& name, int channel,
                                                  bool force) {
    std::lock_guard guard(lock_);
    auto dispatcher = dispatchers_.find(name);
    if (dispatcher == dispatchers_.end()) return claim::no_instance;
    auto old = plugin_channels_.find(name);
    // A plugin that has no channel yet needs force to take its first one; a plugin that already
    // has a channel can move without it.
    if (old == plugin_channels_.end() && !force) return claim::not_forced;
    // Example: channels 2, 0 and -1 are refused; 3 is the lowest channel a plugin may take.
    if (channel <= highest_session_channel) {
        log_("plugin " + name + " cannot take channel " + std::to_string(channel) +
             ": channels up to " + std::to_string(highest_session_channel) +
             " belong to the session");
        return claim::refused;
    }
    // A plugin that claims a channel it already owns passes this check.
    if (auto owner = channel_plugins_.find(channel);
        owner != channel_plugins_.end() && owner->second != name) {
        log_("plugin " + name + " cannot take channel " + std::to_string(channel) +
             ": it belongs to plugin " + owner->second);
        return claim::refused;
    }
    log_("Routing plugin " + name + " from channel " +
         (old == plugin_channels_.end() ? std::string("none") : std::to_string(old->second)) +
         " to " + std::to_string(channel));
    // The old reverse entry is dropped so the previous channel no longer routes here; if the
    // plugin re-claims the same channel, the next two lines restore it.
    if (old != plugin_channels_.end()) channel_plugins_.erase(old->second);
    plugin_channels_[name] = channel;
    channel_plugins_[channel] = name;

    auto held = unknown_messages_.find(channel);
    if (held == unknown_messages_.end()) return claim::routed;
    std::vector<std::string> messages = std::move(held->second);
    unknown_messages_.erase(held);
    log_("Sending unknown messages " + std::to_string(messages.size()));
    // Still under the lock, so that a message routed meanwhile comes after
    // these; they go in without waiting, their memory was bounded here.
    const std::shared_ptr<plugin_dispatcher> target = dispatcher->second;
    for (std::string& message : messages) {
        // The count is lowered before the move, while message still holds its bytes.
        backlog_bytes_ -= message.size();
        // false selects deliver_now, which does not wait for a full queue while the lock is held.
        deliver(name, *target, std::move(message), false);
    }
    return claim::routed;
}

void plugin_routing::clear_backlog() {
    std::lock_guard guard(lock_);
    unknown_messages_.clear();
    // The total is reset together with the map, so the byte cap starts empty again.
    backlog_bytes_ = 0;
}

std::size_t plugin_routing::backlog_messages(int channel) const {
    std::lock_guard guard(lock_);
    auto held = unknown_messages_.find(channel);
    // Counts messages, not bytes; a channel with nothing held gives 0.
    return held == unknown_messages_.end() ? 0 : held->second.size();
}

}  // namespace qor

