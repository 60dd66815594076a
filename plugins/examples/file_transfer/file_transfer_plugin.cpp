// The "file_transfer" plugin: either side sends a file or a folder to the
// other ("command-event" "send PATH"), resumed from the receiver's partial
// file after a restart and checked with SHA-256 at the end (protocol:
// transfer_message.h). Peer data comes on a thread of its own (init returns
// QORGLINT_INIT_QUEUE), so disk writes do not hold up the network.
#include <memory>
#include <mutex>
#include <string>

#include "plugins/examples/common/host_link.h"
#include "plugins/examples/common/plugin_role.h"
#include "plugins/examples/file_transfer/transfer_session.h"

namespace {

constexpr const char* plugin_name = "file_transfer";
// The protocol of transfer_message.h.
constexpr int protocol_version = 1;
constexpr const char* send_prefix = "send ";

qorglint_examples::host_link host(plugin_name);
std::mutex session_lock;
std::shared_ptr<file_transfer::transfer_session> session;  // guarded by session_lock

// Shows or hides the main window's file-transfer button: "update-gui-itm"
// with the button's name, then the visibility bit as mask and value.
void show_button(bool shown) {
    constexpr std::uint64_t visible_bit = 0x10000000;
    qorglint::packet_builder packet;
    packet.push_uint(shown ? visible_bit : 0);
    packet.push_uint(visible_bit);
    packet.push_string("IDC_FILE_TRANSFER");
    packet.push_string("update-gui-itm");
    host.command(packet);
}

std::shared_ptr<file_transfer::transfer_session> current_session() {
    std::lock_guard guard(session_lock);
    return session;
}

// Ends the session: its sender's thread is joined and its receiver closed,
// and the button goes.
void end_session() {
    std::shared_ptr<file_transfer::transfer_session> ending;
    {
        std::lock_guard guard(session_lock);
        ending.swap(session);
    }
    if (!ending) return;
    ending->stop();
    show_button(false);
}

int init(const qorglint_host_interface* given) {
    host.attach(given);
    return QORGLINT_INIT_QUEUE;
}

void start() {}

void shutdown() { end_session(); }

int check_peer(int peer_version) { return qorglint_examples::works_with(peer_version, protocol_version); }

void connected(int how) {
    end_session();
    if (how != 1) {
        host.log("no channel for this session: files cannot be sent");
        return;
    }
    const std::string base = file_transfer::download_base(host);
    host.log("connected; received files go below " + base);
    auto next = std::make_shared<file_transfer::transfer_session>(host, base);
    {
        std::lock_guard guard(session_lock);
        session = std::move(next);
    }
    show_button(true);
}

void stop() { end_session(); }

void receive(const char* data, int length) {
    if (auto current = current_session(); current && length >= 0) {
        current->receive(data, static_cast<std::size_t>(length));
    }
}

int event(const char* data, int length) {
    qorglint::packet_reader packet(data, length);
    std::string name;
    std::string command;
    if (!packet.pop_string(name) || name != "command-event" || !packet.pop_string(command)) return 0;
    if (command.rfind(send_prefix, 0) != 0 || command.size() == std::string(send_prefix).size()) {
        host.log("unknown command \"" + command + "\" (the command is \"send PATH\")");
        return 0;
    }
    const std::string path = command.substr(std::string(send_prefix).size());
    if (auto current = current_session()) {
        current->send_path(path);
        return 1;
    }
    host.notice("Cannot send " + path + ": file transfer is not connected to the other side");
    return 0;
}

}  // namespace

extern "C" {
QORGLINT_PLUGIN_EXPORT qorglint_plugin_exports qorglint_plugin = {
    init,       start,     shutdown, plugin_name, protocol_version,
    check_peer, connected, stop,     receive,     event,
};
}
