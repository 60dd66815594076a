#pragma once
// Writing the bundle of a checked package into a locked folder of the
// unpack root: the bundle's root name, or that name with "_" and eight
// random hexadecimal digits when another process or object holds it. What
// an ended process left in the folder is removed first.

#include <memory>
#include <string>

#include "core/string_map_packet.h"
#include "plugins/package/file_bundle.h"

namespace qor {

class plugin_extracted;

// Unpacks `bundle` for the entry `key` below `root` (unpack_root() when
// empty). Throws package_error when the bundle has no library (nothing is
// written then) or a file cannot be written (what was written is removed).
std::shared_ptr<plugin_extracted> unpack_plugin(const std::string& key, const file_bundle& bundle,
                                                const mirn::string_map& description,
                                                const std::string& root = {});

}  // namespace qor
