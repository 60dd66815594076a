/*
 * Implements the plugin host: tables of loaded libraries and named instances guarded by
 * tables_lock_, byte routing delegated to plugin_routing, and outgoing plugin bytes sent over the
 * peer safe channel held under peer_lock_. A library is loaded and given its startup events before
 * add_pin creates instances from it, one for it and one for each library whose parent it is.
 * take_down removes the dispatcher first, then stops the instance and drops its table entries
 * before telling the services. Events are packets built with make_event and handed to
 * plugin_lib::event or to an exports table's event entry. The destructor closes the host functions
 * before taking every instance down and unloading every library.
 */
#include "plugins/host/plugin_host.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "core/exception.h"
#include "core/library_lock.h"
#include "core/location_error.h"
#include "core/packet.h"
#include "rpt/safe_channel.h"
#include "plugins/host/host_functions.h"
#include "plugins/host/module_address.h"
#include "plugins/host/plugin.h"
#include "plugins/host/plugin_commands.h"
#include "plugins/host/plugin_dispatcher.h"
#include "plugins/host/plugin_events.h"
#include "plugins/host/plugin_host_services.h"
#include "plugins/host/plugin_lib.h"

namespace qor {
namespace {

// Counts the low four bits as a session when they are 6 or more; on connection_status's scale that
// is connected (6) or reconnecting (7), e.g. 7 & 0xF = 7 passes, 3 does not.
bool session_connected(int status) { return (status & 0xF) >= 6; }

// Runs a delivery to one plugin whose failure must not stop the caller.
template <class Delivery>
void skipping_failures(Delivery&& delivery) {
    // Any exception, of any type, is swallowed so the caller's loop goes on; the delivery's result
    // is discarded.
    try {
        delivery();
    } catch (...) {
        // An instance in the wrong state; the next one is served.
    }
}

}  // namespace

// The routing's log lines go through log() to services_.log; attaching the host functions comes
// last, once every member they may reach is constructed.
plugin_host::plugin_host(plugin_host_services& services)
    : services_(services), routing_([this](const std::string& line) { log(line); }) {
    attach_host_functions(*this);
}

plugin_host::~plugin_host() {
    {
        // A plugin thread waiting for room in host_send gives up, so that the
        // host functions can be closed.
        std::lock_guard guard(peer_lock_);
        // Set under peer_lock_ because wait_for_room reads it under that lock on each turn of its
        // loop, so a plugin thread blocked there returns false at its next check.
        closing_ = true;
    }
    // Closing the host functions comes before the take-down, so plugin calls made while instances
    // stop do nothing instead of reaching the tables.
    detach_host_functions();
    try {
        // An exception from the take-down or any unload skips the remaining unloads and is only
        // logged.
        take_down("");
        for (const std::shared_ptr<plugin_lib>& lib : libraries()) {
            // false: each library's shutdown runs.
            unload_library(lib->name(), false);
        }
    } catch (const std::exception& e) {
        log(std::string("plugin host teardown: ") + e.what());
    }
    // Swapping in an empty channel drops the host's reference once the plugins have been stopped.
    set_peer_channel({});
}

// Libraries ---------------------------------------------------------------

std::shared_ptr<plugin_lib> plugin_host::load_library(
    const std::string& path, std::shared_ptr<const plugin_extracted> extracted,
    const std::string& key) {
    // plugin_lib::load throws on failure, so nothing is registered then; the duplicate check
    // follows because the name comes from the loaded library.
    std::shared_ptr<plugin_lib> lib =
        plugin_lib::load(path, std::move(extracted), key, host_interface());
    if (library(lib->name())) {
        // The duplicate is shut down before the throw (code 20005 per the header), and the already
        // registered library is untouched.
        lib->unload(false);
        MIRN_THROW_LOCATION_BECAUSE("plugin_host::load_library",
                                    "a plugin named \"" + lib->name() + "\" is already loaded");
    }
    // These four events reach the library before it is entered in the tables, so library(name)
    // cannot find it while they run.
    lib->event(make_event("client", services_.is_client()));
    lib->event(make_event("top_hwnd", services_.main_window()));
    lib->event(make_event("debug-log", services_.debug_mode()));
    lib->event(make_event("window-status", services_.window_status()));
    {
        std::lock_guard guard(tables_lock_);
        // libraries_ keeps load order and by_name_ the lookup; both change in one lock hold so
        // they always agree.
        libraries_.push_back(lib);
        by_name_[lib->name()] = lib;
    }
    // start runs before the "load" options are delivered.
    lib->exports().start();
    deliver_options(lib->name(), "load");
    return lib;
}

// Returns null when the name is absent; the returned shared_ptr keeps the library alive after the
// lock is released.
std::shared_ptr<plugin_lib> plugin_host::library(const std::string& name) const {
    std::lock_guard guard(tables_lock_);
    auto found = by_name_.find(name);
    return found == by_name_.end() ? nullptr : found->second;
}

// A copy, so callers can call into each library without holding tables_lock_.
std::vector<std::shared_ptr<plugin_lib>> plugin_host::libraries() const {
    std::lock_guard guard(tables_lock_);
    return libraries_;
}

// Unknown names are ignored; the library stays in both tables, so library(name) still finds it
// afterwards.
void plugin_host::unload_library(const std::string& name, bool suppress_shutdown) {
    std::shared_ptr<plugin_lib> lib = library(name);
    if (!lib) return;
    log("unloading lib " + name);
    lib->unload(suppress_shutdown);
}

// Instances ---------------------------------------------------------------

std::shared_ptr<plugin> plugin_host::add_pin(const std::shared_ptr<plugin_lib>& lib,
                                             int list_index, const std::string& version) {
    // Throws on a duplicate name before any additional plugin is looked at.
    std::shared_ptr<plugin> created = create_instance(lib, list_index, version);
    // A library with a parent is itself an additional plugin, so only its own instance is made;
    // for a top-level library each child gets an instance with list index -1 and its name recorded
    // on the parent's instance.
    if (lib->parent()) return created;
    for (const std::shared_ptr<plugin_lib>& other : libraries()) {
        if (other->parent() != lib) continue;
        create_instance(other, -1, version);
        created->add_additional_plugin(other->name());
    }
    return created;
}

std::shared_ptr<plugin> plugin_host::create_instance(const std::shared_ptr<plugin_lib>& lib,
                                                     int list_index,
                                                     const std::string& version) {
    const std::string& name = lib->name();
    log("add_pin plugin name: " + name + ", version: " + version);
    // Built before the duplicate check; on a duplicate it is simply dropped with the throw.
    auto created = std::make_shared<plugin>(lib, list_index);
    {
        std::lock_guard guard(tables_lock_);
        // One instance per plugin name; a second add_pin for the same library throws from here.
        if (instances_.count(name) != 0) {
            log("add_pin plugin already loaded!");
            MIRN_THROW_LOCATION("CQORDialog::add_pin");
        }
        instances_[name] = created;
    }
    auto dispatcher = std::make_shared<plugin_dispatcher>(created, lib->wants_queue());
    log(dispatcher->queued() ? "running queue thread for plugin " + name
                             : "dispatcher (no thread) for plugin " + name);
    // The dispatcher is registered only after the instance is in instances_, so routed bytes
    // always find a tabled instance.
    routing_.add_dispatcher(name, std::move(dispatcher));
    log("add_pin success");

    lib->exports().check_peer(-1);
    const std::string peer = services_.peer_version();
    // std::string against const char* compares byte-wise, e.g. "2.2" < "2.3" is true; an empty
    // peer_version (no connection yet) also counts as a legacy peer.
    if (peer < first_negotiating_version) {
        // A legacy peer gets no negotiation, so the instance is connected at once with -1, the
        // same value connect_instance uses for legacy peers; newer peers wait for
        // connect_instance.
        created->set_connected(true);
        lib->exports().connected(-1);
        deliver_options(name, "connect");
    }
    // Sent to every library instance created, whether or not it was connected above.
    lib->event(make_event("remote-version", peer));
    return created;
}

void plugin_host::take_down(const std::string& name) {
    if (!name.empty()) return take_down_one(name);
    // instance_names is a snapshot, so take_down_one may erase entries while this loop runs.
    for (const std::string& each : instance_names()) take_down_one(each);
}

void plugin_host::take_down_one(const std::string& name) {
    std::shared_ptr<plugin> target = instance(name);
    if (!target) return;
    log("Unloading pin " + name);
    // Read before the dispatcher is removed, to pass to instance_taken_down.
    const std::optional<int> channel = routing_.channel_of(name);
    // The dispatcher goes first, so that no more bytes reach the instance and
    // those its twin sent before are delivered while it is still connected;
    // then the instance is stopped.
    if (std::shared_ptr<plugin_dispatcher> dispatcher = routing_.remove(name)) {
        dispatcher->finish();
    }
    // Only a connected instance is stopped; an unconnected one is just forgotten.
    if (target->connected()) {
        target->get(true).stop();
        target->set_connected(false);
    }
    {
        std::lock_guard guard(tables_lock_);
        instances_.erase(name);
        // A kept command dies with its instance and is not delivered to a later one of that name.
        pending_commands_.erase(name);
    }
    // Called after tables_lock_ is released, keeping the rule that services are never called under
    // it.
    services_.instance_taken_down(name, channel);
    // The "disconnect" options go to the library by name, which outlives the instance.
    deliver_options(name, "disconnect");
}

std::shared_ptr<plugin> plugin_host::instance(const std::string& name) const {
    std::lock_guard guard(tables_lock_);
    auto found = instances_.find(name);
    return found == instances_.end() ? nullptr : found->second;
}

std::vector<std::string> plugin_host::instance_names() const {
    std::lock_guard guard(tables_lock_);
    std::vector<std::string> names;
    for (const auto& entry : instances_) names.push_back(entry.first);
    return names;
}

void plugin_host::connect_instance(const std::string& name, int how) {
    std::shared_ptr<plugin> target = instance(name);
    // Unknown names are ignored, including an instance taken down while it negotiated.
    if (!target) return;
    // connected(0): the negotiation gave no channel, so the instance stays
    // unconnected (host_send must not fall back to the control channel).
    target->set_connected(how != 0);
    // The library is told `how` even when it is 0 and the instance stays unconnected.
    target->lib()->exports().connected(how);
    deliver_options(name, "connect");
    // Only with a channel (1) is the kept command delivered; with 0 or -1 it stays kept.
    if (how != 1) return;
    std::optional<std::string> command;
    {
        std::lock_guard guard(tables_lock_);
        // Taken out under the lock and delivered after it is released, since deliver_event calls
        // the plugin.
        if (auto found = pending_commands_.find(name); found != pending_commands_.end()) {
            command = std::move(found->second);
            pending_commands_.erase(found);
        }
    }
    if (command) deliver_event(name, make_event("command-event", *command));
}

// Peer data ---------------------------------------------------------------

void plugin_host::route(int channel, std::string bytes) { routing_.route(channel, std::move(bytes)); }

// These forwards take no host lock; plugin_routing guards its own state.
plugin_routing::claim plugin_host::set_channel(const std::string& name, int channel, bool force) {
    return routing_.set_channel(name, channel, force);
}

std::optional<int> plugin_host::channel_of(const std::string& name) const {
    return routing_.channel_of(name);
}

std::size_t plugin_host::backlog_messages(int channel) const {
    return routing_.backlog_messages(channel);
}

void plugin_host::clear_backlog() { routing_.clear_backlog(); }

void plugin_host::set_peer_channel(mirn::object<rptSafeChannel> channel) {
    {
        std::lock_guard guard(peer_lock_);
        // The old channel ends in the local `channel`, released when the function returns, after
        // peer_lock_ is freed.
        peer_channel_.swap(channel);
    }
    // The previous channel's handle goes here, outside the lock.
}

void plugin_host::send(const std::string& name, std::string bytes) {
    // An instance with its own channel sends there; without one the bytes go to channel -1 only
    // while a session is connected, else they are dropped silently.
    const std::optional<int> own = routing_.channel_of(name);
    int channel = -1;
    if (own) {
        channel = *own;
    } else if (!session_connected(services_.connection_status())) {
        return;  // no channel and no session to carry the bytes
    }
    mirn::object<rptSafeChannel> peer;
    {
        std::lock_guard guard(peer_lock_);
        // Copied under the lock so the send keeps its own reference without holding peer_lock_,
        // which wait_for_room takes.
        peer = peer_channel_;
    }
    if (!peer) return;
    // Saved before `bytes` is moved into send, for the log lines.
    const std::size_t size = bytes.size();
    if (!wait_for_room(*peer)) {
        log("plugin " + name + ": " + std::to_string(size) + " bytes for channel " +
            std::to_string(channel) + " not sent: the session's channel ended");
        return;
    }
    try {
        // Send failures are logged and never reach the calling plugin.
        peer->send(channel, std::move(bytes));
    } catch (const std::exception& e) {
        log("plugin " + name + ": " + std::to_string(size) + " bytes for channel " +
            std::to_string(channel) + " not sent: " + e.what());
    }
}

bool plugin_host::wait_for_room(const rptSafeChannel& peer) {
    // Threads the sending depends on do not wait: one that holds the library
    // lock (a plugin answering from its `receive` on the delivery thread),
    // which the send thread needs, and a dispatcher thread, which the
    // delivery thread (holding that lock) may be waiting for. Their bytes,
    // a plugin's answers to what it receives, are queued as they come.
    if (mirn::library_lock_held_here() || on_dispatcher_thread()) return true;
    // Polls every 2 ms while more than 8u << 20 = 8,388,608 bytes are queued.
    while (peer.queued_bytes() > max_queued_send_bytes) {
        {
            std::lock_guard guard(peer_lock_);
            // Gives up when the host is closing, the channel was cleared, or another channel
            // replaced it (compared by address).
            if (closing_ || !peer_channel_ || peer_channel_.get() != &peer) return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Events ------------------------------------------------------------------

int plugin_host::deliver_event(const std::string& name, const std::string& packet) {
    // Looks up the library table, so it works for a library with no instance.
    std::shared_ptr<plugin_lib> lib = library(name);
    return lib ? lib->event(packet) : -1;
}

void plugin_host::deliver_to_instances(const std::string& packet, bool connected_only) {
    std::vector<std::shared_ptr<plugin>> targets;
    {
        std::lock_guard guard(tables_lock_);
        // Snapshot of the instances so no plugin is called under tables_lock_.
        for (const auto& entry : instances_) targets.push_back(entry.second);
    }
    for (const std::shared_ptr<plugin>& target : targets) {
        skipping_failures([&] {
            const qorglint_plugin_exports& exports =
                connected_only ? target->get(true) : target->lib()->exports();
            exports.event(packet.data(), static_cast<int>(packet.size()));
        });
    }
}

void plugin_host::deliver_to_libraries(const std::string& packet) {
    for (const std::shared_ptr<plugin_lib>& lib : libraries()) {
        skipping_failures([&] { lib->event(packet); });
    }
}

void plugin_host::deliver_compatibility_command(const std::string& text) {
    // compare on a text shorter than the prefix is non-zero, so "fwd_cmd" without a space goes to
    // "desktop" whole.
    static constexpr std::string_view forward = "fwd_cmd ";
    if (text.compare(0, forward.size(), forward) != 0) {
        deliver_event("desktop", make_event("compatibility-cmd", text));
        return;
    }
    // The rest is read as a packet whose first string names the target; pop throws mirn::exception
    // when there is none.
    mirn::packet rest = text.substr(forward.size());
    std::string target;
    try {
        target = mirn::pop<std::string>(rest);
    } catch (const mirn::exception&) {
        log("compatibility command dropped: \"fwd_cmd \" without a plugin name");
        return;
    }
    if (!library(target)) {
        log("compatibility command for plugin " + target + " dropped: it is not loaded");
        return;
    }
    // The remaining packet is reused with the event name pushed on top, so the plugin pops
    // "compatibility-cmd" then the rest of the forwarded values.
    deliver_event(target, prefix_event("compatibility-cmd", std::move(rest)));
}

void plugin_host::deliver_options(const std::string& name, const std::string& phase) {
    std::optional<std::map<std::string, std::string>> options =
        services_.plugin_options(name, phase);
    // Nothing is delivered when the command line gave no options for this plugin and phase.
    if (options) deliver_event(name, options_event(phase, *options));
}

void plugin_host::send_command_event(const std::string& name, const std::string& command) {
    const mirn::packet packet = make_event("command-event", command);
    // An empty name goes to every instance through its library's exports, connected or not, and
    // nothing is kept.
    if (name.empty()) return deliver_to_instances(packet, false);
    std::shared_ptr<plugin> target = instance(name);
    if (target && target->connected()) {
        deliver_event(name, packet);
        return;
    }
    std::lock_guard guard(tables_lock_);
    // Only one command is kept per name; a later one replaces an earlier undelivered one.
    pending_commands_[name] = command;
}

std::optional<std::string> plugin_host::pending_command(const std::string& name) const {
    std::lock_guard guard(tables_lock_);
    auto found = pending_commands_.find(name);
    if (found == pending_commands_.end()) return std::nullopt;
    return found->second;
}

// Requests ----------------------------------------------------------------

bool plugin_host::handle_request(const std::string& request) {
    // The first request whose prefix matches is handled with the text after the prefix; the order
    // matters only if one prefix started another.
    for (auto [prefix, handler] : {std::pair{load_plugin_request, &plugin_host::load_additional_plugin},
                                   std::pair{set_priority_request, &plugin_host::apply_priority}}) {
        const std::string_view text = prefix;
        if (request.compare(0, text.size(), text) == 0) {
            (this->*handler)(request.substr(text.size()));
            return true;
        }
    }
    return false;
}

void plugin_host::load_additional_plugin(const std::string& packet) {
    // The packet holds the exports table's address then the module handle, popped in that order.
    std::uint64_t exports_address = 0;
    std::uint64_t module = 0;
    try {
        mirn::packet_reader reader(packet);
        exports_address = reader.pop<std::uint64_t>();
        module = reader.pop<std::uint64_t>();
    } catch (const mirn::exception&) {
        log("load-plugin: the table address and module handle cannot be read");
        return;
    }
    std::shared_ptr<plugin_lib> parent;
    for (const std::shared_ptr<plugin_lib>& lib : libraries()) {
        if (lib->module() && reinterpret_cast<std::uintptr_t>(lib->module()) == module) parent = lib;
    }
    if (!parent) {
        log("load-plugin: no loaded plugin library has the module handle " + std::to_string(module));
        return;
    }
    const void* table = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(exports_address));
    // Refuses a table address that does not lie within the parent's loaded library.
    if (!same_loaded_object(table, &parent->exports())) {
        log("load-plugin: the table address " + std::to_string(exports_address) +
            " lies outside the library of plugin " + parent->name());
        return;
    }
    std::shared_ptr<plugin_lib> added;
    try {
        // plugin_lib::additional throws mirn::exception; only the innermost description is logged.
        added = plugin_lib::additional(static_cast<const qorglint_plugin_exports*>(table), parent);
    } catch (const mirn::exception& e) {
        log("load-plugin: " + e.innermost().description());
        return;
    }
    std::lock_guard guard(tables_lock_);
    // A name already registered is ignored silently; the added library gets an instance only
    // through a later add_pin of its parent.
    if (by_name_.count(added->name()) != 0) return;  // registered before
    libraries_.push_back(added);
    by_name_[added->name()] = added;
}

void plugin_host::apply_priority(const std::string& packet) {
    try {
        mirn::packet_reader reader(packet);
        const std::string name = reader.pop<std::string>();
        const std::int32_t priority = reader.pop<std::int32_t>();
        const std::optional<int> channel = routing_.channel_of(name);
        mirn::object<rptSafeChannel> peer;
        {
            std::lock_guard guard(peer_lock_);
            peer = peer_channel_;
        }
        // Nothing happens when the plugin has no channel or there is no peer channel; read errors
        // are logged.
        if (channel && peer) peer->set_priority(priority, *channel);
    } catch (const mirn::exception& e) {
        log("set-priority request not applied: " + e.full_text());
    }
}

// Host function support ---------------------------------------------------

void plugin_host::log(const std::string& line) { services_.log(line); }

int plugin_host::execute_command(const std::string& name, std::string packet) {
    return run_plugin_command(*this, name, std::move(packet));
}

std::optional<std::string> plugin_host::argument_after(const std::string& key) const {
    const std::vector<std::string>& arguments = services_.command_line_arguments();
    // Only the first occurrence counts, e.g. {"-x","a"} with key "-x" gives "a", {"-x"} gives "",
    // and no "-x" gives nothing.
    auto found = std::find(arguments.begin(), arguments.end(), key);
    if (found == arguments.end()) return std::nullopt;
    ++found;
    return found == arguments.end() ? std::string() : *found;
}

std::uint32_t plugin_host::allocate_command_ids(const std::string& name, std::int32_t count) {
    std::lock_guard guard(tables_lock_);
    // Returned unchanged for count <= 0, with nothing reserved; 0 can never be a real id since ids
    // start at 2000.
    const std::uint32_t first = next_command_id_;
    if (count <= 0) return first;
    // Subtracting from the limit avoids overflow: with first 65000 and count 600, 65536 - 65000 =
    // 536 < 600, so the call is refused and returns 0.
    if (count > max_command_ids_per_call || command_id_limit - first < std::uint32_t(count)) {
        services_.log("allocate-command: plugin " + name + " asked for " + std::to_string(count) +
                      " ids; at most " + std::to_string(max_command_ids_per_call) +
                      " at a time and below " + std::to_string(command_id_limit) + ", " +
                      std::to_string(command_id_limit - first) + " are left");
        return 0;
    }
    // Every id in [first, first + count) maps to the plugin name, and the counter moves past them.
    for (std::int32_t i = 0; i < count; ++i) plugin_command_ids_[first + i] = name;
    next_command_id_ = first + count;
    return first;
}

std::optional<std::string> plugin_host::command_owner(std::uint32_t id) const {
    std::lock_guard guard(tables_lock_);
    auto found = plugin_command_ids_.find(id);
    if (found == plugin_command_ids_.end()) return std::nullopt;
    return found->second;
}

bool plugin_host::update_gui_status(std::uint32_t mask, std::uint32_t value) {
    bool changed = false;
    {
        std::lock_guard guard(tables_lock_);
        // Bits of `value` outside `mask` are set too, e.g. status 0b1010, mask 0b0010, value
        // 0b0001 gives 0b1001.
        const std::uint32_t updated = (gui_status_ & ~mask) | value;
        changed = updated != gui_status_;
        gui_status_ = updated;
    }
    // The services are called after tables_lock_ is released, and only on a real change.
    if (changed) services_.layout_changed();
    return changed;
}

std::uint32_t plugin_host::gui_status() const {
    std::lock_guard guard(tables_lock_);
    return gui_status_;
}

bool plugin_host::set_proto_flags(const std::string& name, int flags) {
    std::shared_ptr<plugin> target = instance(name);
    // false for an unknown instance; the flags are not kept for a later one.
    if (!target) return false;
    target->set_proto_flags(flags);
    return true;
}

}  // namespace qor
