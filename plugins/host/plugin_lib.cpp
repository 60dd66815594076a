/*
 * Loads a plugin library under the loader lock, looks up its exports table, refuses a table
 * without a name or with an empty function entry, and only then builds a plugin_lib and calls the
 * table's `init`. An additional plugin reuses a table that already lies in its parent's module,
 * takes the parent's key and has no module handle or unpacked files of its own. `unload` acts only
 * once. It calls `shutdown` only for a library loaded here and then releases the unpacked files.
 * `event` hands a packet to the table's `event` entry.
 */
#include "plugins/host/plugin_lib.h"

#include <mutex>
#include <utility>

#include "core/location_error.h"
#include "platform/sys/dynamic_library.h"
#include "plugins/plugin_loader_lock.h"

namespace qor {
namespace {

// Every table check throws under this one location, so a bad table reads the same whether `load`
// or `additional` found it.
constexpr const char* constructor_name = "plugin_lib::plugin_lib";

// The name of the first empty function entry of `exports`, or null.
const char* missing_entry(const qorglint_plugin_exports& exports) {
    // The entries are checked in a fixed order and only the first empty one is reported. A table
    // lacking both `start` and `stop` is reported as having no 'start' function.
    if (!exports.init) return "init";
    if (!exports.start) return "start";
    if (!exports.shutdown) return "shutdown";
    if (!exports.check_peer) return "check_peer";
    if (!exports.connected) return "connected";
    if (!exports.stop) return "stop";
    if (!exports.receive) return "receive";
    if (!exports.event) return "event";
    return nullptr;
}

// Refuses a table the host could not call safely.
void check_table(const qorglint_plugin_exports* exports, const std::string& origin) {
    // The name is checked before the function entries because the message for a missing function
    // quotes `exports->name`. An empty string counts as no name.
    if (!exports) MIRN_THROW_LOCATION_BECAUSE(constructor_name, "no exports table in " + origin);
    if (!exports->name || exports->name[0] == '\0') {
        MIRN_THROW_LOCATION_BECAUSE(constructor_name, "the plugin in " + origin + " has no name");
    }
    if (const char* entry = missing_entry(*exports)) {
        MIRN_THROW_LOCATION_BECAUSE(constructor_name, "the plugin \"" + std::string(exports->name) +
                                                          "\" in " + origin + " has no '" +
                                                          entry + "' function");
    }
}

}  // namespace

// `name_` is built from `exports->name`. Both factories pass only a table that `check_table`
// accepted, so that name is not null here.
plugin_lib::plugin_lib(void* module, const qorglint_plugin_exports* exports, std::string key,
                       std::shared_ptr<plugin_lib> parent,
                       std::shared_ptr<const plugin_extracted> extracted)
    : module_(module),
      exports_(exports),
      name_(exports->name),
      key_(std::move(key)),
      parent_(std::move(parent)),
      extracted_(std::move(extracted)) {}

std::shared_ptr<plugin_lib> plugin_lib::load(const std::string& path,
                                             std::shared_ptr<const plugin_extracted> extracted,
                                             std::string key,
                                             const qorglint_host_interface& host) {
    // The lock is held from opening the library through `init`, so concurrent calls of `load` run
    // one after the other through the whole sequence.
    std::lock_guard loading(plugin_loader_lock());
    std::string error;
    // Loaded without RTLD_GLOBAL, so RTLD_LOCAL; never closed (see the header).
    void* module = sys::open_library(path, error);
    if (!module) {
        MIRN_THROW_LOCATION_BECAUSE("xstd::auto_lib::auto_lib",
                                    "cannot load '" + path + "': " + error);
    }
    // The symbol's address is taken as the exports table itself.
    auto* exports = static_cast<const qorglint_plugin_exports*>(
        sys::library_symbol(module, QORGLINT_PLUGIN_SYMBOL, error));
    if (!exports) {
        MIRN_THROW_LOCATION_BECAUSE("xstd::get_proc", std::string("'") + QORGLINT_PLUGIN_SYMBOL +
                                                          "' in '" + path + "': " + error);
    }
    // The table is checked before any plugin_lib exists and before `init`, so a rejected table
    // never has `init` called.
    check_table(exports, "'" + path + "'");
    std::shared_ptr<plugin_lib> lib(
        new plugin_lib(module, exports, std::move(key), nullptr, std::move(extracted)));
    // If `init` reports failure, the throw leaves `lib` to be destroyed. Nothing here closes the
    // module, on failure or on success.
    const int result = exports->init(&host);
    if (result == QORGLINT_INIT_FAILED) MIRN_THROW_NAMED(plugin_e, constructor_name);
    // Any result other than QORGLINT_INIT_FAILED counts as success. Only QORGLINT_INIT_QUEUE sets
    // the flag, and it is set before `lib` is returned and shared.
    lib->wants_queue_ = result == QORGLINT_INIT_QUEUE;
    return lib;
}

std::shared_ptr<plugin_lib> plugin_lib::additional(const qorglint_plugin_exports* exports,
                                                   std::shared_ptr<plugin_lib> parent) {
    // `parent` is dereferenced here, so it must not be null. The error text names the parent
    // plugin rather than a path.
    check_table(exports, "the library of \"" + parent->name() + "\"");
    // The additional plugin shares its parent's key. Holding `parent` as a shared_ptr keeps the
    // parent alive as long as this object lives.
    std::string key = parent->key();
    return std::shared_ptr<plugin_lib>(
        new plugin_lib(nullptr, exports, std::move(key), std::move(parent), nullptr));
}

int plugin_lib::event(const std::string& packet) const {
    // The length is passed together with the pointer, so a packet containing zero bytes reaches
    // the plugin whole.
    return exports_->event(packet.data(), static_cast<int>(packet.size()));
}

bool plugin_lib::unload(bool suppress_shutdown) {
    // Only the first call gets past this check; every later call returns false and does nothing.
    if (unloaded_) return false;
    unloaded_ = true;
    // An additional plugin (`parent_` set) never calls `shutdown`, because that entry belongs to
    // its parent's library.
    if (!parent_ && !suppress_shutdown) exports_->shutdown();
    extracted_.reset();
    return true;
}

}  // namespace qor
