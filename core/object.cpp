#include "core/object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "core/exception.h"

namespace mirn::detail {
namespace {

struct registry_entry {
    ref_count* count;
    std::size_t size;  // the largest type registered at this address
    i_deleter* deleter;
};

using address = std::uintptr_t;

// Keyed by start address; every handle operation takes `lock`.
struct object_registry {
    std::mutex lock;
    std::map<address, registry_entry> entries;
};

// Never destroyed: library threads may still copy and release handles while
// the process exits and static objects are being torn down.
object_registry& registry() {
    static auto* r = new object_registry;
    return *r;
}

address address_of(void* p) { return reinterpret_cast<address>(p); }

}  // namespace

ref_count* register_object(void* p, std::size_t size, deleter_factory factory) {
    const address key = address_of(p);
    std::unique_ptr<i_deleter> replaced;  // destroyed after the lock is left
    object_registry& r = registry();
    std::lock_guard guard(r.lock);

    auto it = r.entries.lower_bound(key);
    if (it != r.entries.end() && it->first == key) {
        registry_entry& entry = it->second;
        if (entry.size < size) {
            entry.size = size;
            replaced.reset(entry.deleter);
            entry.deleter = factory(p);
        }
        entry.count->fetch_add(1, std::memory_order_relaxed);
        return entry.count;
    }
    if (it != r.entries.end() && it->first < key + size) {
        // An object registered earlier lies inside this larger one: the entry
        // moves to the outer object's address and keeps its count.
        registry_entry moved = it->second;
        replaced.reset(moved.deleter);
        r.entries.erase(it);
        moved.size = size;
        moved.deleter = factory(p);
        moved.count->fetch_add(1, std::memory_order_relaxed);
        r.entries.emplace(key, moved);
        return moved.count;
    }
    if (it != r.entries.begin()) {
        auto before = std::prev(it);
        if (key < before->first + before->second.size) {
            // `p` is a part (a base class, say) of an object that is already held.
            before->second.count->fetch_add(1, std::memory_order_relaxed);
            return before->second.count;
        }
    }
    auto* count = new ref_count(1);
    r.entries.emplace(key, registry_entry{count, size, factory(p)});
    return count;
}

void throw_bad_count(int code, const char* function) { throw exception(function, code, nullptr); }

void release_last_reference(void* p, ref_count* count) {
    i_deleter* deleter = nullptr;
    {
        object_registry& r = registry();
        std::lock_guard guard(r.lock);
        // Only the entry that still owns this count, at 0, is removed: a
        // registration of a raw pointer may have revived the object meanwhile,
        // and then the handle it made does the final release.
        auto it = r.entries.upper_bound(address_of(p));
        if (it == r.entries.begin()) return;
        --it;
        if (it->second.count != count || count->load(std::memory_order_acquire) != 0) return;
        deleter = it->second.deleter;
        r.entries.erase(it);
        delete count;
    }
    deleter->destroy();
    delete deleter;
}

std::size_t registered_object_count() {
    object_registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.entries.size();
}

void throw_empty_handle(const std::string& function) {
    throw exception(function, 20005, nullptr, {__FILE__, __LINE__, function});
}

std::string demangled_type_name(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

}  // namespace mirn::detail
