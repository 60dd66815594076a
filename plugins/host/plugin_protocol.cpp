/*
 * Runs the plugin handshake between the two sides of a session, using the plugin list, host and
 * session it is given. A local "module_plugin_load" and every incoming message arrive through
 * `handle`, which dispatches to `sync_plugins` and `negotiate_plugins` or to a handler for one
 * message. `sync_plugins` loads unpacked entries and creates or takes down instances as wished or
 * requested. `negotiate_plugins` sends requests for new instances and acceptances for the peer's
 * requests. Whoever receives an accept allocates channels from a process-wide counter and sends
 * "channels"; the other side routes them and answers "init_ok". Local wishes live in the list's
 * wanted map, and peer requests stay in `peer_requests_` until they are answered.
 */
#include "plugins/host/plugin_protocol.h"

#include <algorithm>
#include <set>

#include "core/exception.h"
#include "plugins/host/plugin.h"
#include "plugins/host/plugin_events.h"
#include "plugins/host/plugin_host.h"
#include "plugins/host/plugin_lib.h"
#include "plugins/plugin_extracted.h"

namespace qor {
namespace {

constexpr std::string_view load_message = "module_plugin_load";
// The counter starts here and `allocate_channel` adds two before each use. The desk therefore
// hands out 102, 104 and so on. A client first moves the counter to 101 in `on_accept`, then hands
// out 103, 105 and so on.
constexpr int first_channel = 100;

// The process's channel counter: GUI thread only, never reset.
int& counter() {
    // A function-local static, so every plugin_protocol in the process shares and advances the
    // same counter.
    static int value = first_channel;
    return value;
}

std::string names_of(const auto& elements) {
    std::string names;
    // Each name gets a leading space, so "requesting" plus [a, b] logs "requesting a b".
    for (const auto& element : elements) names += " " + element.name;
    return names;
}

}  // namespace

// Returns the last number handed out, or the starting value if none has been handed out yet.
int plugin_protocol::channel_counter() { return counter(); }

plugin_protocol::plugin_protocol(plugin_list& list, plugin_host& host,
                                 plugin_protocol_session& session)
    : list_(list), host_(host), session_(session) {}

bool plugin_protocol::wanted(const std::string& name) const {
    const auto found = list_.wanted().find(name);
    // A name missing from the map counts as not wanted, and `find` does not insert it.
    return found != list_.wanted().end() && found->second;
}

bool plugin_protocol::set_wanted(const std::string& name, bool wanted) {
    // `operator[]` inserts false for a new name. Setting an unknown name to false therefore adds
    // an entry and returns false.
    bool& mark = list_.wanted()[name];
    const bool changed = mark != wanted;
    mark = wanted;
    return changed;
}

// This check gates both instance creation in `sync_plugins` and the whole of `negotiate_plugins`.
bool plugin_protocol::connected() const { return (session_.connection_status() & 0xF) >= 6; }

void plugin_protocol::instance_taken_down(const std::string& name) {
    peer_requests_.erase(name);
    // The wish becomes false but the map entry stays, so `on_down` still finds the name.
    list_.wanted()[name] = false;
}

void plugin_protocol::list_rebuilt() {
    for (plugin_entry& entry : list_.entries()) {
        const auto loaded = host_.library(entry.name());
        // An entry whose name is loaded under another key is left as it is.
        if (!loaded || loaded->key() != entry.key()) continue;
        entry.state = plugin_state::loaded;
        mark_other_versions(entry.name(), entry.key());
    }
}

void plugin_protocol::mark_other_versions(const std::string& name, const std::string& loaded_key) {
    for (plugin_entry& entry : list_.entries()) {
        if (entry.name() != name || entry.key() == loaded_key) continue;
        // Only entries still waiting for a download (wanted or checking) are made unusable. Other
        // versions in other states keep their state.
        if (entry.state == plugin_state::wanted || entry.state == plugin_state::checking) {
            session_.log("ignore autodl " + loaded_key);
            entry.state = plugin_state::unusable;
        }
    }
}

void plugin_protocol::load_entry(std::size_t index, bool create_instance) {
    if (index >= list_.entries().size()) return;
    plugin_entry& entry = list_.entries()[index];
    if (entry.state == plugin_state::unusable) return;
    const std::string name = entry.name();
    const std::string key = entry.key();
    // The lookup is by name, so a library of any version already loaded is reused instead of
    // loading this entry's file.
    std::shared_ptr<plugin_lib> loaded = host_.library(name);
    if (!loaded) {
        if (!entry.extracted) return;  // nothing unpacked to load from
        session_.log("Trying to load " + name + " (" + entry.value("version") + ") " +
                     entry.value("description") + " lib " + entry.extracted->library_path());
        // Either kind of failure marks the entry unusable, so later passes stop at the unusable
        // check above.
        try {
            loaded = host_.load_library(entry.extracted->library_path(), entry.extracted, key);
        } catch (const plugin_e&) {
            session_.log("Failed to init lib");
            entry.state = plugin_state::unusable;
            return;
        } catch (const mirn::exception& e) {
            session_.log("Failed to load lib error:" + e.full_text());
            entry.state = plugin_state::unusable;
            return;
        }
    }
    // For example, if version 1 is loaded and this entry is version 2, the entry returns
    // unchanged.
    if (loaded->key() != key) return;  // another version of the plugin is the loaded one
    entry.state = plugin_state::loaded;
    mark_other_versions(name, key);
    if (!create_instance) return;
    session_.log("added pin " + key);
    try {
        // A failure here is only logged; the entry stays loaded.
        host_.add_pin(loaded, static_cast<int>(index), entry.value("version"));
    } catch (const mirn::exception& e) {
        session_.log("the instance of " + key + " could not be created: " + e.full_text());
    }
}

void plugin_protocol::sync_plugins() {
    bool downloads_due = false;
    bool instances_added = false;
    for (std::size_t i = 0; i < list_.entries().size(); ++i) {
        // Unpacked entries are loaded first so that the same pass can create their instance. The
        // entry reference is taken only after that call.
        if (list_.entries()[i].state == plugin_state::unpacked) load_entry(i, false);
        plugin_entry& entry = list_.entries()[i];
        const std::string name = entry.name();
        // A plugin is handled as wanted if this side wishes for it or the other side asked for it.
        if (wanted(name) || peer_requests_.contains(name)) {
            // An instance is created only for a loaded entry, while connected, and when none
            // exists yet. A listed entry instead becomes wanted, and one download start follows
            // after the loop.
            if (entry.state == plugin_state::loaded && connected() && !host_.instance(name)) {
                load_entry(i, true);
                instances_added = true;
            } else if (entry.state == plugin_state::listed) {
                entry.state = plugin_state::wanted;
                downloads_due = true;
            }
        } else if (entry.state == plugin_state::loaded && host_.instance(name)) {
            host_.take_down(name);
        }
    }
    if (downloads_due) session_.start_downloads();
    if (instances_added) {
        // After any instance is added, the session and GUI statuses are combined bitwise and
        // delivered once to all libraries.
        const auto status = static_cast<std::uint32_t>(session_.connection_status()) | host_.gui_status();
        host_.deliver_to_libraries(make_event("gui-status", status));
    }
}

void plugin_protocol::negotiate_plugins() {
    if (!connected()) return;
    std::vector<plugin_messages::request> requests;
    std::vector<plugin_messages::acceptance> acceptances;
    for (const std::string& name : host_.instance_names()) {
        const std::shared_ptr<plugin> instance = host_.instance(name);
        // Instances with a negative list index are never offered to the peer or answered.
        if (!instance || instance->list_index() < 0) continue;
        const auto requested = peer_requests_.find(name);
        // An instance is handled when its negotiation is pending or the peer asked for it.
        // Clearing the flag means the instance is offered only once.
        if (!instance->negotiation_pending() && requested == peer_requests_.end()) continue;
        instance->set_negotiation_pending(false);
        const qorglint_plugin_exports& exports = instance->lib()->exports();
        const auto protocol = static_cast<std::int32_t>(exports.proto_version);
        if (requested != peer_requests_.end()) {
            // `check_peer` judges the protocol number the peer asked with; a nonzero result means
            // accepted. The request is erased once it is answered.
            acceptances.push_back({name, protocol, exports.check_peer(requested->second) != 0});
            peer_requests_.erase(requested);
            // The instance the other side asked for stays while the session
            // wants it: until either side takes it down.
            set_wanted(name, true);
        } else {
            requests.push_back({name, protocol});
        }
    }
    if (!requests.empty()) {
        session_.send_to_peer(plugin_messages::encode_requests(requests));
        session_.log("requesting" + names_of(requests));
    }
    if (!acceptances.empty()) {
        session_.send_to_peer(plugin_messages::encode_acceptances(acceptances));
        session_.log("accepting" + names_of(acceptances));
    }
}

bool plugin_protocol::handle(const std::string& message) {
    using namespace plugin_messages;
    // Each prefix ends in a space, so the payload starts just after that space.
    const auto payload = [&](std::string_view prefix) { return message.substr(prefix.size()); };
    try {
        // The load message is matched exactly, not as a prefix.
        if (message == load_message) {
            session_.log("<== module_plugin_load");
            sync_plugins();
            negotiate_plugins();
        } else if (message.starts_with(check_prefix)) {
            on_check(payload(check_prefix));
        } else if (message.starts_with(request_prefix)) {
            on_request(payload(request_prefix));
        } else if (message.starts_with(accept_prefix)) {
            on_accept(payload(accept_prefix));
        } else if (message.starts_with(channels_prefix)) {
            session_.log("==> " + message.substr(0, 22));
            on_channels(payload(channels_prefix), true);
        } else if (message.starts_with(init_ok_prefix)) {
            session_.log("==> " + message.substr(0, 22));
            on_channels(payload(init_ok_prefix), false);
        } else if (message.starts_with(down_prefix)) {
            on_down(payload(down_prefix));
        } else {
            return false;
        }
    } catch (const mirn::exception& e) {
        session_.log("a plugin message of the other side could not be read: " + e.full_text());
    }
    return true;
}

void plugin_protocol::on_check(const std::string& payload) {
    const std::vector<std::string> allowed = plugin_messages::decode_check(payload);
    session_.log("==> module_plugin_check");
    for (const plugin_entry& entry : list_.entries()) {
        // A name counts as allowed only on an exact match in the check list.
        if (std::find(allowed.begin(), allowed.end(), entry.name()) == allowed.end()) {
            session_.log("disabling plugin " + entry.key());
        }
    }
}

void plugin_protocol::on_request(const std::string& payload) {
    const auto requests = plugin_messages::decode_requests(payload);
    session_.log("==> module_plugin_req");
    for (const auto& request : requests) {
        // On the non-client side, a request for a plugin already wished for here is not recorded.
        // Otherwise a repeated name overwrites the protocol stored earlier.
        if (!session_.is_client() && wanted(request.name)) continue;
        peer_requests_[request.name] = request.protocol;
    }
    sync_plugins();
    negotiate_plugins();
}

std::int32_t plugin_protocol::allocate_channel(const std::string& name) {
    // The counter is raised before use, so numbers keep the counter's parity. A number the host
    // refuses is still used up.
    counter() += 2;
    const int number = counter();
    if (host_.set_channel(name, number, true) != plugin_routing::claim::routed) return -1;
    return number;
}

void plugin_protocol::on_accept(const std::string& payload) {
    const auto acceptances = plugin_messages::decode_acceptances(payload);
    session_.log("==> module_plugin_accept");
    std::vector<plugin_messages::channel> assigned;
    for (const auto& acceptance : acceptances) {
        const std::shared_ptr<plugin> instance = host_.instance(acceptance.name);
        if (!instance) {
            session_.log("plugin already unloaded ... " + acceptance.name);
            continue;
        }
        session_.log("acepted plugin " + acceptance.name);
        // The link is made if either side accepts: this side's check of the peer's protocol, or
        // the peer's own accepted flag.
        const bool connect =
            instance->lib()->exports().check_peer(acceptance.protocol) != 0 || acceptance.accepted;
        // This applies only to a client that has not allocated anything yet, and moves the counter
        // to odd numbers.
        if (session_.is_client() && counter() == first_channel) counter() = first_channel + 1;
        // The instance and its additional plugins each get a channel. The set removes duplicate
        // names and orders them.
        std::set<std::string> names = instance->additional_plugins();
        names.insert(acceptance.name);
        for (const std::string& name : names) {
            const std::shared_ptr<plugin> member = host_.instance(name);
            // Members already connected are skipped so they never get a second channel. Members
            // not accepted are still reported, with -1.
            if (!member || member->connected()) continue;
            const std::int32_t number = connect ? allocate_channel(name) : -1;
            if (number != -1) member->set_connected(true);
            assigned.push_back({name, number});
        }
    }
    if (!assigned.empty()) {
        session_.log("<== module_plugin_channels");
        session_.send_to_peer(plugin_messages::encode_channels(plugin_messages::channels_prefix, assigned));
    }
}

void plugin_protocol::on_channels(const std::string& payload, bool assigned_here) {
    const auto channels = plugin_messages::decode_channels(payload);
    std::vector<plugin_messages::channel> outcome;
    for (plugin_messages::channel element : channels) {
        if (!host_.instance(element.name)) continue;
        // A number received in "channels" is routed here, and a refusal is reported back as -1.
        // Numbers in "init_ok" were already routed by `allocate_channel` on this side.
        if (assigned_here && element.number != -1 &&
            host_.set_channel(element.name, element.number, true) != plugin_routing::claim::routed) {
            element.number = -1;
        }
        host_.connect_instance(element.name, element.number != -1 ? 1 : 0);
        outcome.push_back(element);
    }
    if (assigned_here) {
        // The reply lists each known instance with its outcome, including those set to -1.
        session_.send_to_peer(plugin_messages::encode_channels(plugin_messages::init_ok_prefix, outcome));
    }
}

void plugin_protocol::on_down(const std::string& payload) {
    const auto channels = plugin_messages::decode_channels(payload);
    session_.log("==> module_plugin_down");
    bool changed = false;
    for (const auto& element : channels) {
        // Only names already in the map are changed, so a down message never inserts a wish. A
        // resync runs only if a wish actually flipped.
        if (list_.wanted().contains(element.name)) changed |= set_wanted(element.name, false);
    }
    if (changed) {
        sync_plugins();
        negotiate_plugins();
    }
}

void plugin_protocol::button_action(const std::string& name, int control_id,
                                    const std::string& command) {
    const std::string version = session_.peer_version();
    // The strings are compared byte-wise. A peer at "2.2" is refused for the audio and video
    // buttons but not for file transfer.
    if ((version < negotiating_version && (control_id == video_button || control_id == audio_button)) ||
        (version < file_transfer_version && control_id == file_transfer_button)) {
        session_.show_plugin_message("PLUGIN_UNSUPORTED_" + name);
        return;
    }
    const auto& entries = list_.entries();
    const auto of_plugin = [&](int state, bool equal) {
        return std::any_of(entries.begin(), entries.end(), [&](const plugin_entry& e) {
            return e.name() == name && (e.state == state) == equal;
        });
    };
    // The plugin is available if any of its entries is not unusable, and loaded if any of its
    // entries is loaded.
    const bool available = of_plugin(plugin_state::unusable, false);
    const bool loaded = of_plugin(plugin_state::loaded, true);
    bool is_wanted = wanted(name);
    if (!available) return session_.show_plugin_message("PLUGIN_DISABLED");
    if (!loaded && is_wanted) return session_.show_plugin_message("PLUGIN_LOADING");
    // While the wish and the routed channel disagree, the button only reports which way the plugin
    // is moving.
    if (is_wanted != host_.channel_of(name).has_value()) {
        return session_.show_plugin_message(is_wanted ? "PLUGIN_INIT" : "PLUGIN_DOWN");
    }
    // A command for a running instance is delivered as an event, and the wish is left alone.
    // Without an instance the command is sent through the host, and the wish is then turned on.
    if (!command.empty()) {
        if (host_.instance(name)) {
            host_.deliver_event(name, make_event("command-event", command));
            return;
        }
        host_.send_command_event(name, command);
        is_wanted = false;
    }
    set_wanted(name, !is_wanted);
    // The sync does not run here. It runs when the posted load message comes back through
    // `handle`.
    session_.queue_plugin_load();
}

}  // namespace qor
