#pragma once
// Which loaded object (the program or a shared library) an address lies in.

namespace qor {

// True when both addresses lie in the same loaded object; false when either
// lies in none.
bool same_loaded_object(const void* address, const void* other);

}  // namespace qor
