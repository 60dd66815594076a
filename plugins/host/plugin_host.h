#pragma once
// The plugin host: the loaded plugin libraries, the plugin instances of the
// session with their dispatchers, the routing of the other side's bytes to
// them, the events the host gives plugins and the state that plugin commands
// keep (command ids, pending commands, status bits).
//
// One host exists at a time; while it does, the host functions that plugins
// call (host_functions.h) reach it. Its destructor first closes that way
// (waiting for calls under way, later calls do nothing and return 0), then
// takes every instance down and unloads every library.
//
// Threads: libraries and instances are created and taken down on the GUI
// thread; route() runs on the safe channel's delivery thread; the host
// functions run on any plugin thread. The tables have a lock of their own
// (never held while a plugin or the services are called) and the routing
// has its own (plugin_routing.h); neither the host functions nor route()
// wait for the library lock, see plugin_dispatcher.h for why.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/object.h"
#include "plugins/host/plugin_routing.h"
#include "rpt/safe_channel.h"

namespace qor {

class plugin;
class plugin_extracted;
class plugin_host_services;
class plugin_lib;

class plugin_host {
public:
    // The first id "allocate-command" hands out; ids stay below 0x10000 (they
    // travel in the low word of a menu command), at most
    // max_command_ids_per_call per call.
    static constexpr std::uint32_t first_command_id = 2000;
    static constexpr std::uint32_t command_id_limit = 0x10000;
    static constexpr std::int32_t max_command_ids_per_call = 1000;
    // Requests the host posts to the GUI thread for itself (handle_request).
    static constexpr const char* load_plugin_request = "module_plugin_load-plugin ";
    static constexpr const char* set_priority_request = "plugin_host_set-priority ";
    // Peer versions below this one (byte-wise) are legacy programs that do
    // not negotiate plugins.
    static constexpr const char* first_negotiating_version = "2.3";
    // A plugin's host_send waits while the session's channel holds more than
    // this to send.
    static constexpr std::size_t max_queued_send_bytes = 8u << 20;

    explicit plugin_host(plugin_host_services& services);
    ~plugin_host();

    plugin_host(const plugin_host&) = delete;
    plugin_host& operator=(const plugin_host&) = delete;

    plugin_host_services& services() { return services_; }

    // Libraries (GUI thread). Loads and initialises the library at `path`
    // (plugin_lib::load throws), delivers "client", "top_hwnd", "debug-log"
    // and "window-status", enters it under its plugin name, calls `start`
    // and delivers "handle_options" for phase "load". A second library of a
    // loaded plugin name is refused with code 20005 after its shutdown.
    std::shared_ptr<plugin_lib> load_library(const std::string& path,
                                             std::shared_ptr<const plugin_extracted> extracted,
                                             const std::string& key);
    std::shared_ptr<plugin_lib> library(const std::string& name) const;
    std::vector<std::shared_ptr<plugin_lib>> libraries() const;
    // Logs "unloading lib " + name and calls its `shutdown` (unless
    // suppressed); the library stays registered and mapped.
    void unload_library(const std::string& name, bool suppress_shutdown);

    // Instances (GUI thread). Creates the instance of `lib` (throws code
    // 20005 from "CQORDialog::add_pin" when one of its name exists) and those
    // of its additional plugins.
    std::shared_ptr<plugin> add_pin(const std::shared_ptr<plugin_lib>& lib, int list_index,
                                    const std::string& version);
    // Takes the instance down; an empty name takes every instance down.
    void take_down(const std::string& name);
    std::shared_ptr<plugin> instance(const std::string& name) const;
    std::vector<std::string> instance_names() const;
    // Ends an instance's negotiation: `connected` with `how` (1: a channel,
    // 0: none, -1: a legacy peer), "handle_options" for "connect", and with a
    // channel its pending command. Only 0 leaves it unconnected (GUI thread).
    void connect_instance(const std::string& name, int how);

    // Peer data. Bytes of a plugin channel (any channel but the session's
    // own), from the safe channel's delivery thread.
    void route(int channel, std::string bytes);
    plugin_routing::claim set_channel(const std::string& name, int channel, bool force);
    std::optional<int> channel_of(const std::string& name) const;
    std::size_t backlog_messages(int channel) const;
    void clear_backlog();
    // The safe channel that host_send uses; empty while there is none.
    void set_peer_channel(mirn::object<rptSafeChannel> channel);

    // Events (on the calling thread). To the library of plugin `name`: the
    // result of its `event`, -1 when none is loaded.
    int deliver_event(const std::string& name, const std::string& packet);
    // To every instance, or only the connected ones; failures are skipped.
    void deliver_to_instances(const std::string& packet, bool connected_only);
    // To every library; failures are skipped.
    void deliver_to_libraries(const std::string& packet);
    // A control-channel text for plugins: "fwd_cmd " + packet goes to the
    // plugin the packet's first string names, any other text to "desktop".
    void deliver_compatibility_command(const std::string& text);
    // "handle_options" for `phase`, when the command line gave options.
    void deliver_options(const std::string& name, const std::string& phase);
    // "command-event": at once to a connected instance (an empty name: to
    // every instance), else kept until the instance is connected.
    void send_command_event(const std::string& name, const std::string& command);

    // A request this host posted to the GUI thread: handles it and returns
    // true; false for any other request (GUI thread).
    bool handle_request(const std::string& request);

    // For the host functions and commands (any thread).
    void log(const std::string& line);
    void send(const std::string& name, std::string bytes);
    int execute_command(const std::string& name, std::string packet);
    // The command-line argument after `key`, else the configuration's value.
    std::optional<std::string> argument_after(const std::string& key) const;
    // First id of `count` new command ids of plugin `name`; the counter when
    // count <= 0; 0 (logged) when the count or the ids run out of bounds.
    std::uint32_t allocate_command_ids(const std::string& name, std::int32_t count);
    std::optional<std::string> command_owner(std::uint32_t id) const;
    // gui_status = (gui_status & ~mask) | value; true when it changed.
    bool update_gui_status(std::uint32_t mask, std::uint32_t value);
    std::uint32_t gui_status() const;
    bool set_proto_flags(const std::string& name, int flags);
    std::optional<std::string> pending_command(const std::string& name) const;

private:
    std::shared_ptr<plugin> create_instance(const std::shared_ptr<plugin_lib>& lib,
                                            int list_index, const std::string& version);
    void take_down_one(const std::string& name);
    void load_additional_plugin(const std::string& packet);
    void apply_priority(const std::string& packet);

    plugin_host_services& services_;
    plugin_routing routing_;

    mutable std::mutex tables_lock_;
    // Guarded by tables_lock_.
    std::vector<std::shared_ptr<plugin_lib>> libraries_;           // every plugin_lib
    std::map<std::string, std::shared_ptr<plugin_lib>> by_name_;  // plugin name -> library
    std::map<std::string, std::shared_ptr<plugin>> instances_;
    std::map<std::uint32_t, std::string> plugin_command_ids_;
    std::uint32_t next_command_id_ = first_command_id;
    std::map<std::string, std::string> pending_commands_;
    std::uint32_t gui_status_ = 0;

    // Waits while the safe channel holds more than max_queued_send_bytes to
    // send (a plugin that sends faster than the channel drains is slowed);
    // false when the channel went away or the host is ending meanwhile.
    bool wait_for_room(const rptSafeChannel& peer);

    mutable std::mutex peer_lock_;
    mirn::object<rptSafeChannel> peer_channel_;  // guarded by peer_lock_
    bool closing_ = false;                        // guarded by peer_lock_
};

}  // namespace qor
