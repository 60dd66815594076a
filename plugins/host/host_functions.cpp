/*
 * Routes the plugin-facing C functions to the single attached plugin_host. Each call goes through
 * with_host, which counts calls under way in the shared gate. detach_host_functions clears the
 * host and then waits for that count to reach zero. Buffers given by plugins are always
 * null-terminated and never overrun.
 */
#include "plugins/host/host_functions.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "core/location_error.h"
#include "plugins/host/plugin_host.h"
#include "plugins/host/plugin_host_services.h"

namespace qor {
namespace {

// The attached host and the calls under way.
struct host_gate {
    std::mutex lock;
    std::condition_variable idle;
    plugin_host* host = nullptr;  // guarded by lock
    int calls = 0;                // guarded by lock
};

host_gate& gate() {
    // Never destroyed: plugin threads may call while the process ends.
    static auto* state = new host_gate;
    return *state;
}

// Runs `call` with the attached host and returns its result; `none` when no
// host is attached, `failed` when the call throws.
template <class Result, class Call>
Result with_host(Result none, Result failed, Call&& call) {
    host_gate& g = gate();
    plugin_host* host = nullptr;
    {
        std::lock_guard guard(g.lock);
        if (!g.host) return none;
        host = g.host;
        // Counted under the lock, so detach cannot finish between reading the host and using it.
        ++g.calls;
    }
    // The destructor leaves the count on every path, including a throwing call, and wakes the
    // detacher at zero.
    struct leave {
        host_gate& g;
        ~leave() {
            std::lock_guard guard(g.lock);
            if (--g.calls == 0) g.idle.notify_all();
        }
    } leaving{g};
    try {
        return call(*host);
    } catch (...) {
        return failed;
    }
}

std::string text_of(const char* text) { return text ? std::string(text) : std::string(); }

// The bytes a plugin passed; nothing for a negative length or no data.
std::string bytes_of(const void* data, int length) {
    // Null data with a positive length gives no bytes rather than a read from null.
    if (!data || length <= 0) return {};
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(length));
}

// Copies at most size - 1 bytes of `text` and a terminator into `buffer`
// (size > 0); returns the bytes copied.
int copy_cut(const std::string& text, char* buffer, int size) {
    // Leaves room for the terminator. For example, with size 4 and "hello" it copies "hel" and
    // returns 3.
    const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return static_cast<int>(copied);
}

void host_log(const char* source, const char* text) {
    with_host(0, 0, [&](plugin_host& host) {
        host.log("<" + text_of(source) + "> " + text_of(text));
        return 0;
    });
}

void host_chat(const void*, const char* text, int own) {
    with_host(0, 0, [&](plugin_host& host) {
        host.services().plugin_chat(text_of(text), own != 0);
        return 0;
    });
}

void host_send(const char* name, const void* data, int length) {
    with_host(0, 0, [&](plugin_host& host) {
        // Only a negative length or missing data for a positive length is refused; null data with
        // length 0 sends an empty packet.
        if (length < 0 || (!data && length > 0)) {
            host.log("plugin " + text_of(name) + " sent " + std::to_string(length) +
                     " bytes from " + (data ? "a buffer" : "no buffer") + ": nothing sent");
            return 0;
        }
        host.send(text_of(name), bytes_of(data, length));
        return 0;
    });
}

int host_command(const char* name, const void* data, int length) {
    return with_host(0, 0, [&](plugin_host& host) {
        // Gives 0 both with no host and when the command throws.
        return host.execute_command(text_of(name), bytes_of(data, length));
    });
}

int host_translate(const char* key, char* buffer, int size) {
    // Checked before any host is needed, so a bad buffer is never written.
    if (!buffer || size <= 0) return -1;
    return with_host(0, -1, [&](plugin_host& host) {
        // Cleared first, so the buffer is empty on every failure path.
        buffer[0] = '\0';
        const std::string text = host.services().translate(text_of(key));
        // A text that does not fit whole gives -1. For example, "Yes" with size 3 fails, while
        // size 4 returns 4, the length plus terminator.
        if (static_cast<std::size_t>(size) <= text.size()) return -1;
        copy_cut(text, buffer, size);
        return static_cast<int>(text.size()) + 1;
    });
}

int host_get_config(const char* key, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    return with_host(0, 0, [&](plugin_host& host) {
        const std::string wanted = text_of(key);
        // A matching program argument takes precedence over the configuration and always returns
        // 1, even when cut.
        if (std::optional<std::string> argument = host.argument_after(wanted)) {
            copy_cut(*argument, buffer, size);
            return 1;
        }
        // Returns the bytes copied, so a missing and an empty value both give 0.
        return copy_cut(host.services().configuration_value(wanted), buffer, size);
    });
}

const qorglint_host_interface table = {host_log,     host_chat,      host_send,
                                       host_command, host_translate, host_get_config};

}  // namespace

const qorglint_host_interface& host_interface() { return table; }

void attach_host_functions(plugin_host& host) {
    host_gate& g = gate();
    std::lock_guard guard(g.lock);
    if (g.host) {
        MIRN_THROW_LOCATION_BECAUSE("plugin_host::plugin_host", "another plugin host exists");
    }
    g.host = &host;
}

void detach_host_functions() {
    host_gate& g = gate();
    std::unique_lock guard(g.lock);
    // Cleared first so new calls return at once; only calls already counted are awaited.
    g.host = nullptr;
    g.idle.wait(guard, [&] { return g.calls == 0; });
}

}  // namespace qor
