// The "recording" plugin: on the desk, writes the session's chat to a file
// of its own in the folder of the configuration key "RecordingFolder" (else
// "$XDG_DATA_HOME/QOR Glint recordings", default ~/.local/share). The host
// gives it each chat line as the event "plugin-command" from sender
// "QORGlint": "record-data", "chat", the sender label, the text. The client
// records nothing.
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "plugins/examples/common/host_link.h"
#include "plugins/examples/common/plugin_role.h"
#include "plugins/examples/common/user_folders.h"
#include "plugins/examples/recording/chat_recorder.h"

namespace {

constexpr const char* plugin_name = "recording";
constexpr int protocol_version = 1;
constexpr const char* host_sender = "QORGlint";

qorglint_examples::host_link host(plugin_name);
std::mutex state_lock;
qorglint_examples::plugin_role role;
std::unique_ptr<recording::chat_recorder> recorder;  // guarded by state_lock
bool failure_told = false;                           // guarded by state_lock

std::string recording_folder() {
    const std::string configured = host.config("RecordingFolder");
    if (!configured.empty()) return configured;
    return qorglint_examples::xdg_folder("XDG_DATA_HOME", ".local/share") + "/QOR Glint recordings";
}

// The recorder of the desk; nothing on the client.
recording::chat_recorder* desk_recorder() {
    if (role.is_client()) return nullptr;
    if (!recorder) recorder = std::make_unique<recording::chat_recorder>(recording_folder());
    return recorder.get();
}

// A "plugin-command" of the host: records the chat line it carries.
int record(qorglint::packet_reader& packet) {
    std::string sender, what, kind, label, text;
    if (!packet.pop_string(sender) || sender != host_sender || !packet.pop_string(what) ||
        what != "record-data" || !packet.pop_string(kind) || kind != "chat" ||
        !packet.pop_string(label) || !packet.pop_string(text)) {
        return 0;
    }
    std::lock_guard guard(state_lock);
    recording::chat_recorder* target = desk_recorder();
    if (!target) return 0;
    const std::string error = target->record(label, text, std::time(nullptr));
    if (error.empty()) return 1;
    host.log("recording failed: " + error);
    if (!failure_told) host.notice("The chat is not recorded: " + error);
    failure_told = true;
    return 0;
}

int init(const qorglint_host_interface* given) {
    host.attach(given);
    return QORGLINT_INIT_DIRECT;
}

void start() {}

void end_recording() {
    std::lock_guard guard(state_lock);
    if (recorder) recorder->end_session();
}

void shutdown() { end_recording(); }

int check_peer(int peer_version) { return qorglint_examples::works_with(peer_version, protocol_version); }

void connected(int) {
    std::lock_guard guard(state_lock);
    failure_told = false;
    if (recording::chat_recorder* target = desk_recorder()) target->begin_session(std::time(nullptr));
}

void stop() { end_recording(); }

void receive(const char*, int) {}

int event(const char* data, int length) {
    qorglint::packet_reader packet(data, length);
    std::string name;
    if (!packet.pop_string(name)) return 0;
    if (role.take_client_event(name, packet)) {
        host.log(role.is_client() ? "the client records nothing"
                                  : "recording the chat below " + recording_folder());
        return 0;
    }
    return name == "plugin-command" ? record(packet) : 0;
}

}  // namespace

extern "C" {
QORGLINT_PLUGIN_EXPORT qorglint_plugin_exports qorglint_plugin = {
    init,       start,     shutdown, plugin_name, protocol_version,
    check_peer, connected, stop,     receive,     event,
};
}
