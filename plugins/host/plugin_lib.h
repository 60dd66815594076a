#pragma once
// plugin_lib: one loaded plugin library, or one additional plugin that a
// loaded library registered ("load-plugin") and that lives in its module.
//
// A module is never unloaded while the program runs (threads of a plugin may
// outlive its stop; the program ends with _exit): "unloading" calls the
// library's `shutdown` and lets go of the unpacked files, nothing more.

#include <memory>
#include <string>

#include "core/exception.h"
#include "plugins/host/qorglint_plugin.h"

namespace qor {

class plugin_extracted;

// `init` returned 0.
MIRN_DECLARE_EXCEPTION(plugin_e, "error during plugin initialization");

class plugin_lib {
public:
    // Loads `path` under the plugin loader lock, finds "qorglint_plugin",
    // checks the table and calls `init` with `host`. A library that cannot
    // be loaded throws code 20005 from "xstd::auto_lib::auto_lib", a missing
    // symbol code 20005 from "xstd::get_proc", a table without a name or with
    // an empty function entry code 20005 from "plugin_lib::plugin_lib", and
    // init's 0 plugin_e. `extracted` (may be null) keeps the files alive.
    static std::shared_ptr<plugin_lib> load(const std::string& path,
                                            std::shared_ptr<const plugin_extracted> extracted,
                                            std::string key, const qorglint_host_interface& host);

    // The plugin whose table `exports` lies in `parent`'s module; its `init`
    // is not called (its library did that). Throws like load for a table
    // without a name or with an empty function entry.
    static std::shared_ptr<plugin_lib> additional(const qorglint_plugin_exports* exports,
                                                  std::shared_ptr<plugin_lib> parent);

    plugin_lib(const plugin_lib&) = delete;
    plugin_lib& operator=(const plugin_lib&) = delete;

    const qorglint_plugin_exports& exports() const { return *exports_; }
    const std::string& name() const { return name_; }
    // name + "_" + version of the plugin's package; the parent's for an
    // additional plugin.
    const std::string& key() const { return key_; }
    // The dlopen handle; null for an additional plugin.
    void* module() const { return module_; }
    const std::shared_ptr<plugin_lib>& parent() const { return parent_; }
    bool wants_queue() const { return wants_queue_; }

    // Calls `event` with the packet and returns its result.
    int event(const std::string& packet) const;

    // Calls `shutdown` (never for an additional plugin, and not when
    // `suppress_shutdown`) and drops the unpacked files. Only the first call
    // does anything; returns whether this was it.
    bool unload(bool suppress_shutdown);

private:
    plugin_lib(void* module, const qorglint_plugin_exports* exports, std::string key,
               std::shared_ptr<plugin_lib> parent,
               std::shared_ptr<const plugin_extracted> extracted);

    void* const module_;
    const qorglint_plugin_exports* const exports_;
    const std::string name_;
    const std::string key_;
    const std::shared_ptr<plugin_lib> parent_;
    bool wants_queue_ = false;  // set once, before the object is shared
    bool unloaded_ = false;     // the host's GUI thread
    std::shared_ptr<const plugin_extracted> extracted_;
};

}  // namespace qor
