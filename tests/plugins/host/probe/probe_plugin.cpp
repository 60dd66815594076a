// A plugin for the host's tests. It records every call the host makes in a
// journal that the test reads through the extra functions exported below,
// and lets the test call the host's functions as a plugin would. Built like
// any plugin: it uses nothing of the program but the two plugin headers.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/host/qorglint_packet.h"
#include "plugins/host/qorglint_plugin.h"

#ifndef PROBE_NAME
#error "PROBE_NAME names the plugin"
#endif

#define PROBE_API extern "C" QORGLINT_PLUGIN_EXPORT

namespace {

std::mutex lock;
std::condition_variable released;
std::vector<std::string> journal;        // guarded by lock
bool holding = false;                    // guarded by lock
int receives_waiting = 0;                // guarded by lock
long last_receive_thread = 0;            // guarded by lock
int init_result = QORGLINT_INIT_DIRECT;  // set by the test before loading
int check_peer_answer = 1;               // set by the test
const qorglint_host_interface* host = nullptr;

void note(const std::string& line) {
    std::lock_guard guard(lock);
    journal.push_back(line);
}

// The values of an event packet as text, as far as the probe knows them.
std::string event_text(const char* data, int length) {
    qorglint::packet_reader event(data, length);
    std::string name;
    if (!event.pop_string(name)) return "(malformed)";
    std::string text = name;
    bool flag = false;
    std::int64_t number = 0;
    std::string value;
    if (name == "client" || name == "debug-log") {
        if (event.pop_bool(flag)) text += flag ? " true" : " false";
    } else if (name == "top_hwnd") {
        if (event.pop_int(number)) text += " " + std::to_string(number);
    } else if (name == "handle_options") {
        std::uint64_t count = 0;
        if (event.pop_string(value) && event.pop_uint(count)) {
            text += " " + value;
            std::string key;
            for (std::uint64_t i = 0; i < count && event.pop_string(value) && event.pop_string(key); ++i) {
                text += " " + key + "=" + value;
            }
        }
    } else {
        // Every other event the tests send carries strings only.
        while (event.pop_string(value)) text += " " + value;
    }
    return text;
}

int probe_init(const qorglint_host_interface* given) {
    host = given;
    note("init");
    return init_result;
}
void probe_start() { note("start"); }
void probe_shutdown() { note("shutdown"); }
int probe_check_peer(int version) {
    note("check_peer " + std::to_string(version));
    return check_peer_answer;
}
void probe_connected(int how) { note("connected " + std::to_string(how)); }
void probe_stop() { note("stop"); }

void probe_receive(const char* data, int length) {
    std::unique_lock guard(lock);
    ++receives_waiting;
    released.notify_all();
    released.wait(guard, [] { return !holding; });
    --receives_waiting;
    last_receive_thread = static_cast<long>(gettid());
    journal.push_back("receive [" + std::string(data, static_cast<std::size_t>(length)) + "]");
    released.notify_all();
}

int probe_event(const char* data, int length) {
    const std::string text = event_text(data, length);
    note("event " + text);
    if (text == "reflect-me") {
        // Reflects itself to every instance again: only the host's nesting
        // limit ends this.
        qorglint::packet_builder again;
        again.push_string("reflect-me");
        again.push_bool(false);
        again.push_string("reflect-command");
        host->host_command(PROBE_NAME, again.data(), again.size());
    }
    return text.rfind("plugin-command", 0) == 0 ? 77 : 0;
}

// A further plugin inside this library, registered with "load-plugin".
int extra_init(const qorglint_host_interface*) { return 1; }
void extra_nothing() {}
int extra_check_peer(int) { return 1; }
void extra_connected(int how) { note("extra connected " + std::to_string(how)); }
void extra_receive(const char*, int) {}
int extra_event(const char* data, int length) {
    note("extra event " + event_text(data, length));
    return 0;
}

const qorglint_plugin_exports extra = {
    extra_init,       extra_nothing,  extra_nothing,  PROBE_NAME "_extra", 1,
    extra_check_peer, extra_connected, extra_nothing, extra_receive,       extra_event,
};

}  // namespace

extern "C" {
QORGLINT_PLUGIN_EXPORT qorglint_plugin_exports qorglint_plugin = {
    probe_init,       probe_start,     probe_shutdown, PROBE_NAME,    5,
    probe_check_peer, probe_connected, probe_stop,     probe_receive, probe_event,
};
}

PROBE_API void probe_set_init_result(int result) { init_result = result; }
PROBE_API void probe_set_check_peer(int answer) { check_peer_answer = answer; }

PROBE_API const qorglint_host_interface* probe_host() { return host; }

// Copies the journal, one line each, into `buffer`; returns its length.
PROBE_API int probe_journal(char* buffer, int size) {
    std::lock_guard guard(lock);
    std::string all;
    for (const std::string& line : journal) all += line + "\n";
    if (buffer && size > 0) {
        const std::size_t copied = std::min(all.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, all.data(), copied);
        buffer[copied] = '\0';
    }
    return static_cast<int>(all.size());
}

PROBE_API void probe_clear_journal() {
    std::lock_guard guard(lock);
    journal.clear();
}

// While held, `receive` waits; probe_receives_waiting counts those waiting.
PROBE_API void probe_hold_receive(int hold) {
    std::lock_guard guard(lock);
    holding = hold != 0;
    released.notify_all();
}

// Waits until `count` receives wait in the hold.
PROBE_API void probe_await_waiting_receives(int count) {
    std::unique_lock guard(lock);
    released.wait(guard, [count] { return receives_waiting == count; });
}

PROBE_API long probe_last_receive_thread() {
    std::lock_guard guard(lock);
    return last_receive_thread;
}

// Gives the host "load-plugin" for the further plugin, as a plugin does:
// the table's address and the library's own dlopen handle, 64 bits each.
// `module_offset` is added to the handle (tests of a wrong handle).
PROBE_API int probe_load_extra(std::uint64_t module_offset) {
    Dl_info info{};
    if (dladdr(&qorglint_plugin, &info) == 0) return -100;
    void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!self) return -101;
    dlclose(self);  // the program's reference keeps the library loaded
    qorglint::packet_builder command;
    command.push_uint(reinterpret_cast<std::uintptr_t>(self) + module_offset);
    command.push_uint(reinterpret_cast<std::uintptr_t>(&extra));
    command.push_string("load-plugin");
    return host->host_command(PROBE_NAME, command.data(), command.size());
}
