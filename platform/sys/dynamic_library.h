#pragma once
// Shared objects: loading with every symbol bound at once, symbol lookup and
// release. Failures return null and the loader's own reason.

#include <string>

namespace sys {

// Loads `file` (a path, or a bare name searched like the linker does).
// Returns null and sets `error` on failure.
void* open_library(const std::string& file, std::string& error);

// Releases a handle from open_library; null is ignored.
void close_library(void* handle);

// The address of `name` in the library, or null with `error` set.
void* library_symbol(void* handle, const std::string& name, std::string& error);

}  // namespace sys
