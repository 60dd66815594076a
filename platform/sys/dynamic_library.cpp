/*
 * Thin wrappers over dlopen, dlsym and dlclose. A null result gets the loader's dlerror text, or a
 * fixed fallback text when dlerror has none.
 */
#include "platform/sys/dynamic_library.h"

#include <dlfcn.h>

namespace sys {
namespace {

std::string last_loader_error(const char* fallback) {
    const char* text = dlerror();
    return text ? text : fallback;
}

}  // namespace

void* open_library(const std::string& file, std::string& error) {
    // Clearing any stale dlerror first ensures the text read after a failure belongs to this call.
    dlerror();
    void* handle = dlopen(file.c_str(), RTLD_NOW);
    if (!handle) error = last_loader_error("dlopen failed");
    return handle;
}

void close_library(void* handle) {
    if (handle) dlclose(handle);
}

void* library_symbol(void* handle, const std::string& name, std::string& error) {
    dlerror();
    void* address = dlsym(handle, name.c_str());
    if (!address) error = last_loader_error("symbol has no address");
    return address;
}

}  // namespace sys
