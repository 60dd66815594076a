#pragma once
// Turning the bytes of a signed plugin package into an unpacked plugin: the
// description is parsed, the signature checked against the trusted keys, the
// payload decoded and its bundle written below a locked folder of the
// user's cache. Unpacked plugins are kept for the life of the process, one
// per entry key (name + "_" + version).
//
// Every function may be called from any thread; the map of unpacked plugins
// is guarded by the plugin loader lock.

#include <memory>
#include <string>
#include <string_view>

#include "core/string_map_packet.h"

namespace qor {

class plugin_extracted;

// Why a preparation gave no plugin. The numbers are the ones the download
// manager and its log report.
enum class prepare_failure {
    none = 0,
    not_unpacked = 1,         // unreadable package, decoding error or no library in it
    invalid_signature = 2,    // no "signature", or one that does not verify
    signature_mismatch = 3,   // not the package the server announced
};

struct prepared_plugin {
    prepare_failure failure = prepare_failure::not_unpacked;
    // The package's own description; with "path_package" when it was saved.
    mirn::string_map description;
    // The unpacked plugin (shared with the process-wide map); set only when
    // failure is none.
    std::shared_ptr<const plugin_extracted> extracted;
};

// Prepares the package `bytes` that the server announced with
// `announced_signature` for the entry `announced_key`. When `save` is set
// and the package is good, it is written to the plugin folder as
// name + "_" + version + ".plugin" (through a temporary file and a rename)
// and its description is recorded in the "Plugins" settings. Reasons for a
// refusal are appended to `errors` as lines ending in CR LF.
prepared_plugin prepare_package(std::string_view bytes, const std::string& announced_signature,
                                const std::string& announced_key, bool save, std::string& errors);

// The local package check of an entry: the package recorded at
// `package_path` (when not empty), else name + "_linux.plugin" beside the
// program, prepared as above (the latter with saving). Collected errors are
// logged as "checker error for plugin " + name + " error :" + text.
prepared_plugin check_local_package(const std::string& name, const std::string& announced_key,
                                    const std::string& announced_signature,
                                    const std::string& package_path);

// The package path recorded for `entry_key` in the "Plugins" settings; ""
// when there is none.
std::string recorded_package_path(const std::string& entry_key);

}  // namespace qor
