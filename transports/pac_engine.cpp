/*
 * Evaluates a proxy auto-config script in duktape under a memory cap and a deadline. evaluate_pac
 * creates one heap per call. Its allocator functions keep a running byte count in a pac_heap, and
 * the time-out hook compares the clock with that pac_heap's deadline; each records which limit was
 * hit. Inside a protected call, run_script installs the natives, runs the helper script and the
 * user's script, then calls FindProxyForURL. The natives reach name resolution through the
 * pac_system held in the same pac_heap.
 */
#include "transports/pac_engine.h"

#include <duktape.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "transports/ip_endpoint.h"
#include "transports/pac_helpers.h"

namespace {

// One evaluation's limits and natives; duktape hands it to the allocator,
// the time-out check and (through the memory functions) the natives.
struct pac_heap {
    const mirn::pac_system* system;
    std::chrono::steady_clock::time_point deadline;
    std::size_t cap;
    std::size_t used = 0;
    bool over_memory = false;
    bool over_time = false;
};

// Each block carries its size in front, so that the cap counts what is
// freed and reallocated.
constexpr std::size_t block_header = alignof(std::max_align_t);

void* pac_alloc(void* udata, duk_size_t size) {
    auto* heap = static_cast<pac_heap*>(udata);
    if (size == 0) return nullptr;
    // used never exceeds cap, so the subtraction cannot wrap. With cap 1000 and 900 used, a
    // request for 200 is refused and marked over_memory, while one for 100 succeeds.
    if (size > heap->cap - heap->used) {
        heap->over_memory = true;
        return nullptr;
    }
    // The header keeps the returned pointer aligned for any type and holds the size that pac_free
    // and pac_realloc later subtract.
    auto* block = static_cast<unsigned char*>(std::malloc(size + block_header));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    heap->used += size;
    return block + block_header;
}

void pac_free(void* udata, void* pointer) {
    if (pointer == nullptr) return;
    auto* heap = static_cast<pac_heap*>(udata);
    unsigned char* block = static_cast<unsigned char*>(pointer) - block_header;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    heap->used -= size;
    std::free(block);
}

void* pac_realloc(void* udata, void* pointer, duk_size_t size) {
    if (pointer == nullptr) return pac_alloc(udata, size);
    if (size == 0) {
        pac_free(udata, pointer);
        return nullptr;
    }
    auto* heap = static_cast<pac_heap*>(udata);
    unsigned char* block = static_cast<unsigned char*>(pointer) - block_header;
    std::size_t old_size = 0;
    std::memcpy(&old_size, block, sizeof old_size);
    // Only growth is checked against the cap; shrinking is never refused by it.
    if (size > old_size && size - old_size > heap->cap - heap->used) {
        heap->over_memory = true;
        return nullptr;
    }
    auto* moved = static_cast<unsigned char*>(std::realloc(block, size + block_header));
    if (moved == nullptr) return nullptr;
    // realloc keeps the old header bytes, so the new size must be written for the next free or
    // realloc to subtract the right amount.
    std::memcpy(moved, &size, sizeof size);
    heap->used = heap->used - old_size + size;
    return moved + block_header;
}

// Every error of an evaluation is caught by a protected call; one that
// escapes is a fault of this file.
void pac_fatal(void*, const char* message) {
    std::fprintf(stderr, "PAC engine: fatal error: %s\n", message ? message : "");
    std::abort();
}

pac_heap& heap_of(duk_context* context) {
    duk_memory_functions functions;
    duk_get_memory_functions(context, &functions);
    // The pac_heap given to duk_create_heap as allocator data comes back here, which is how the
    // natives find the system functions.
    return *static_cast<pac_heap*>(functions.udata);
}

std::optional<std::uint32_t> address_of(duk_context* context, const char* host) {
    const std::uint32_t address = heap_of(context).system->resolve(host);
    if (address == 0) return std::nullopt;
    return address;
}

duk_ret_t native_dns_resolve(duk_context* context) {
    const std::optional<std::uint32_t> address = address_of(context, duk_safe_to_string(context, 0));
    if (address) {
        duk_push_string(context, mirn::dotted_quad(*address).c_str());
    } else {
        duk_push_null(context);
    }
    return 1;
}

duk_ret_t native_is_resolvable(duk_context* context) {
    duk_push_boolean(context, address_of(context, duk_safe_to_string(context, 0)).has_value());
    return 1;
}

duk_ret_t native_my_ip_address(duk_context* context) {
    const std::uint32_t address = heap_of(context).system->local_address();
    // A local address of 0 is reported as 127.0.0.1.
    duk_push_string(context, mirn::dotted_quad(address == 0 ? 0x7F000001 : address).c_str());
    return 1;
}

// isInNet(host, pattern, mask): the host (resolved when it is a name) in
// the network; false when it does not resolve or a text is no address.
duk_ret_t native_is_in_net(duk_context* context) {
    const char* host = duk_safe_to_string(context, 0);
    std::optional<std::uint32_t> address = mirn::parse_dotted_quad(host);
    if (!address) address = address_of(context, host);
    const std::optional<std::uint32_t> network = mirn::parse_dotted_quad(duk_safe_to_string(context, 1));
    const std::optional<std::uint32_t> mask = mirn::parse_dotted_quad(duk_safe_to_string(context, 2));
    duk_push_boolean(context, address && network && mask && (*address & *mask) == (*network & *mask));
    return 1;
}

struct evaluation {
    const std::string* script;
    const std::string* url;
    const std::string* host;
};

// Runs inside a protected call: compiles the helpers and the script, then
// leaves FindProxyForURL's result on the stack.
duk_ret_t run_script(duk_context* context, void* data) {
    const auto* run = static_cast<const evaluation*>(data);
    const struct {
        const char* name;
        duk_c_function function;
        duk_idx_t arguments;
    } natives[] = {{"dnsResolve", native_dns_resolve, 1},
                   {"isResolvable", native_is_resolvable, 1},
                   {"myIpAddress", native_my_ip_address, 0},
                   {"isInNet", native_is_in_net, 3}};
    // The natives become globals before the helper script runs, so both it and the user's script
    // can call them.
    for (const auto& native : natives) {
        duk_push_c_function(context, native.function, native.arguments);
        duk_put_global_string(context, native.name);
    }
    duk_eval_string_noresult(context, mirn::pac_helper_script);
    duk_push_lstring(context, run->script->data(), run->script->size());
    // The script is compiled under the name "proxy.pac". Its top-level result is popped, so only
    // FindProxyForURL's return value is left on the stack.
    duk_push_string(context, "proxy.pac");
    duk_compile(context, 0);
    duk_call(context, 0);
    duk_pop(context);
    if (!duk_get_global_string(context, "FindProxyForURL") || !duk_is_function(context, -1)) {
        return duk_error(context, DUK_ERR_TYPE_ERROR, "the script defines no FindProxyForURL");
    }
    duk_push_lstring(context, run->url->data(), run->url->size());
    duk_push_lstring(context, run->host->data(), run->host->size());
    duk_call(context, 2);
    return 1;
}

}  // namespace

// A C-linkage hook that receives the heap's allocator data. It answers nonzero once the deadline
// has passed and records over_time, so evaluate_pac can tell a time-out from other failures. Null
// data never times out.
extern "C" int qor_pac_timed_out(void* udata) {
    auto* heap = static_cast<pac_heap*>(udata);
    if (heap == nullptr) return 0;
    if (std::chrono::steady_clock::now() < heap->deadline) return 0;
    heap->over_time = true;
    return 1;
}

namespace mirn {

pac_system system_pac_helpers() {
    // myIpAddress resolves this machine's own host name. A failing gethostname yields 0, which the
    // native turns into loopback.
    return {&resolve_host, [] {
                char name[256] = {};
                if (::gethostname(name, sizeof name - 1) != 0) return std::uint32_t(0);
                return resolve_host(name);
            }};
}

pac_result evaluate_pac(const std::string& script, const std::string& url, const std::string& host,
                        const pac_system& system, const pac_limits& limits) {
    // heap lives in this stack frame and must outlive the context, because every allocator call
    // and the final duk_destroy_heap use it.
    pac_heap heap{&system, std::chrono::steady_clock::now() + limits.time, limits.memory};
    duk_context* context = duk_create_heap(pac_alloc, pac_realloc, pac_free, &heap, pac_fatal);
    if (context == nullptr) return {false, {}, "the script engine could not start"};
    const evaluation run{&script, &url, &host};
    pac_result result;
    if (duk_safe_call(context, run_script, const_cast<evaluation*>(&run), 0, 1) != DUK_EXEC_SUCCESS) {
        // A hit limit explains the failure ahead of the error text, and the time limit wins when
        // both were hit.
        result.error = heap.over_time     ? "the script ran longer than its time limit"
                       : heap.over_memory ? "the script needed more memory than its limit"
                                          : std::string("the script failed: ") +
                                                duk_safe_to_string(context, -1);
    } else if (!duk_is_string(context, -1)) {
        result.error = "FindProxyForURL returned no string";
    } else {
        result.ok = true;
        // The string is copied into the result before the heap is destroyed.
        result.answer = duk_get_string(context, -1);
    }
    duk_destroy_heap(context);
    return result;
}

}  // namespace mirn
