#include "plugins/host/module_address.h"

#include <dlfcn.h>

namespace qor {
namespace {

// The load address of the object that holds `address`, or null.
const void* object_base(const void* address) {
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0) return nullptr;
    return info.dli_fbase;
}

}  // namespace

bool same_loaded_object(const void* address, const void* other) {
    const void* base = object_base(address);
    return base != nullptr && base == object_base(other);
}

}  // namespace qor
