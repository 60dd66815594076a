#pragma once
// plugin_protocol: how the two sides of a session agree on plugins. It keeps
// which plugins this side wants and which the other side asked for, loads
// the unpacked plugins of the list, creates and takes down instances, and
// trades the "module_plugin_" messages that assign each plugin pair a
// channel: desk channels are even, client channels odd, counted up from
// 100 for the life of the process. GUI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plugins/host/plugin_messages.h"
#include "plugins/plugin_list.h"

namespace qor {

class plugin_host;

// What the protocol needs of the session.
class plugin_protocol_session {
public:
    virtual ~plugin_protocol_session() = default;
    virtual void log(const std::string& line) = 0;
    virtual bool is_client() const = 0;
    virtual int connection_status() const = 0;
    // The other side's version, "" before it answered.
    virtual std::string peer_version() const = 0;
    // A message to the other side on the control channel.
    virtual void send_to_peer(const std::string& message) = 0;
    // A message box for the person with the text of language key `key`.
    virtual void show_plugin_message(const std::string& key) = 0;
    // The plugin manager's start-downloads message.
    virtual void start_downloads() = 0;
    // Posts "module_plugin_load" to the main window.
    virtual void queue_plugin_load() = 0;
};

class plugin_protocol {
public:
    // Peers below these versions (byte-wise) negotiate no plugins, and have
    // no file transfer.
    static constexpr const char* negotiating_version = "2.3";
    static constexpr const char* file_transfer_version = "2.1";
    // Control ids of the plugin buttons whose plugins need a current peer.
    static constexpr int file_transfer_button = 1013;
    static constexpr int audio_button = 1014;
    static constexpr int video_button = 1015;

    plugin_protocol(plugin_list& list, plugin_host& host, plugin_protocol_session& session);

    // The server's list was just rebuilt: entries whose library this process
    // loaded already are marked loaded. The wishes and requests are cleared
    // by the caller with the list (see forget_session).
    void list_rebuilt();
    // Handles a "module_plugin_" message of the other side or a local one
    // ("module_plugin_load"); false when it is none of them. A payload that
    // cannot be read ends the handling (logged), nothing is answered.
    bool handle(const std::string& message);
    // Loads what is unpacked and creates or takes down instances as wished.
    void sync_plugins();
    // Offers new instances to the other side and answers its requests.
    void negotiate_plugins();
    // A plugin button or a command-line action for plugin `name`.
    void button_action(const std::string& name, int control_id, const std::string& command);
    // The session ended: requests of the other side are forgotten.
    void forget_session() { peer_requests_.clear(); }
    // Marks `name` wanted (or not); true when that changed.
    bool set_wanted(const std::string& name, bool wanted);
    // An instance went down: its request and wish are forgotten.
    void instance_taken_down(const std::string& name);

    // The next channel this process hands out is above this one.
    static int channel_counter();

private:
    void load_entry(std::size_t index, bool create_instance);
    void mark_other_versions(const std::string& name, const std::string& loaded_key);
    bool wanted(const std::string& name) const;
    bool connected() const;
    void on_check(const std::string& payload);
    void on_request(const std::string& payload);
    void on_accept(const std::string& payload);
    void on_channels(const std::string& payload, bool assigned_here);
    void on_down(const std::string& payload);
    // A channel for `name` from the process's counter, -1 when the host
    // refuses it.
    std::int32_t allocate_channel(const std::string& name);

    plugin_list& list_;
    plugin_host& host_;
    plugin_protocol_session& session_;
    // Plugin name -> the protocol number the other side asked with.
    std::map<std::string, std::int32_t> peer_requests_;
};

}  // namespace qor
