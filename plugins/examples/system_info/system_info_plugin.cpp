// The "system_info" plugin. On the client, "command-event" "send" (or the
// desk's request) gathers a short description of the system, SHOWS it to
// the person in a message box (Yes/No, "No" the default, so that a program
// without a display sends nothing) and sends it to the desk only after a
// Yes. The configuration key "SystemInfoConsent" = "TRUE" stands for a person
// who agreed ahead (headless sessions, tests): then no box is shown. On the
// desk, "command-event" "request" asks the client's twin, and what arrives
// is shown in the chat and logged.
#include <strings.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "plugins/examples/common/host_link.h"
#include "plugins/examples/common/plugin_role.h"
#include "plugins/examples/system_info/system_description.h"
#include "plugins/examples/system_info/system_info_message.h"

namespace {

constexpr const char* plugin_name = "system_info";
constexpr int protocol_version = 1;
// The platform's MessageBox flags and the answer "Yes".
constexpr std::int32_t mb_yesno = 0x4;
constexpr std::int32_t mb_iconquestion = 0x20;
constexpr std::int32_t mb_defbutton2 = 0x100;
constexpr int id_yes = 6;

qorglint_examples::host_link host(plugin_name);
std::mutex state_lock;
qorglint_examples::plugin_role role;
std::int32_t main_window = 0;  // guarded by state_lock
std::thread asking;           // guarded by state_lock: the person is being asked
bool asking_busy = false;     // guarded by state_lock

bool consent_given_ahead() { return ::strcasecmp(host.config("SystemInfoConsent").c_str(), "TRUE") == 0; }

// The chat's markup of a plain text: escaped, line breaks as <br>.
std::string chat_markup(const std::string& text) {
    std::string markup;
    for (const char c : text) {
        switch (c) {
        case '<': markup += "&lt;"; break;
        case '>': markup += "&gt;"; break;
        case '&': markup += "&amp;"; break;
        case '\n': markup += "<br>"; break;
        default: markup += c;
        }
    }
    return markup;
}

std::string one_line(std::string text) {
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
        text.replace(at, 1, " | ");
    }
    return text;
}

// Shows the description and sends it after a Yes (the asking thread).
void ask_and_send(std::int32_t owner) {
    const std::string description = system_info::describe_system();
    if (consent_given_ahead()) {
        host.log("sending the system description: consent given ahead (SystemInfoConsent=TRUE)");
    } else {
        qorglint::packet_builder box;
        box.push_int(mb_yesno | mb_defbutton2 | mb_iconquestion);
        box.push_string("System information");
        box.push_string(description + "\n\nSend this description of your system to the supporter?");
        box.push_int(owner);
        box.push_string("MessageBox");
        const int answer = host.command(box);
        if (answer != id_yes) {
            host.log("the person did not agree (answer " + std::to_string(answer) + "): nothing sent");
            host.notice("Your system information was not sent");
            return;
        }
    }
    host.send(system_info::info_message(description));
    host.log("sent the system description (" + std::to_string(description.size()) + " bytes)");
    host.notice("Your system information was sent to the supporter");
}

// Starts asking on a thread of its own: the box waits for the person, and
// neither the GUI thread nor the network thread may wait with it.
void start_asking() {
    std::lock_guard guard(state_lock);
    if (asking_busy) {
        host.log("already asking the person; this request is dropped");
        return;
    }
    if (asking.joinable()) asking.join();
    asking_busy = true;
    asking = std::thread([owner = main_window] {
        ask_and_send(owner);
        std::lock_guard done(state_lock);
        asking_busy = false;
    });
}

void end_asking() {
    std::thread ending;
    {
        std::lock_guard guard(state_lock);
        ending.swap(asking);
    }
    // The host answers an open box at once when the program closes.
    if (ending.joinable()) ending.join();
}

int init(const qorglint_host_interface* given) {
    host.attach(given);
    return QORGLINT_INIT_DIRECT;
}

void start() {}
void shutdown() { end_asking(); }
int check_peer(int peer_version) { return qorglint_examples::works_with(peer_version, protocol_version); }
void connected(int) {}
void stop() { end_asking(); }

void receive(const char* data, int length) {
    const auto message = system_info::parse_system_info_message(data, length < 0 ? 0 : static_cast<std::size_t>(length));
    if (!message) {
        host.log("ignored a malformed message of " + std::to_string(length) + " bytes from the other side");
        return;
    }
    const bool client = role.is_client();
    if (message->is_request && client) return start_asking();
    if (!message->is_request && !client) {
        host.log("system information from the other side: " + one_line(message->text));
        host.notice("System information from the other side:<br>" + chat_markup(message->text));
        return;
    }
    host.log("ignored a message meant for the other role");
}

int command(const std::string& text) {
    const bool client = role.is_client();
    if (client && text == "send") {
        start_asking();
        return 1;
    }
    if (!client && text == "request") {
        host.send(system_info::request_message());
        host.log("asked the client for its system information");
        return 1;
    }
    host.log("unknown command \"" + text + "\" (the client's is \"send\", the desk's \"request\")");
    return 0;
}

int event(const char* data, int length) {
    qorglint::packet_reader packet(data, length);
    std::string name;
    if (!packet.pop_string(name)) return 0;
    if (role.take_client_event(name, packet)) return 0;
    if (name == "top_hwnd") {
        std::int32_t window = 0;
        if (!packet.pop_int32(window)) return 0;
        std::lock_guard guard(state_lock);
        main_window = window;
    } else if (name == "command-event") {
        std::string text;
        if (packet.pop_string(text)) return command(text);
    }
    return 0;
}

}  // namespace

extern "C" {
QORGLINT_PLUGIN_EXPORT qorglint_plugin_exports qorglint_plugin = {
    init,       start,     shutdown, plugin_name, protocol_version,
    check_peer, connected, stop,     receive,     event,
};
}
