/*
 * Wraps a shared plugin_lib. get hands out its exports only while the atomic connected flag
 * matches what the caller expects.
 */
#include "plugins/host/plugin.h"

#include <utility>

#include "core/exception.h"
#include "plugins/host/plugin_lib.h"

namespace qor {

plugin::plugin(std::shared_ptr<plugin_lib> lib, int list_index)
    : lib_(std::move(lib)), list_index_(list_index) {}

const qorglint_plugin_exports& plugin::get(bool expected) const {
    // A single atomic load; the state may change right after it.
    if (connected_.load() != expected) MIRN_THROW_LOCATION("plugin::get");
    return lib_->exports();
}

const std::string& plugin::name() const { return lib_->name(); }

}  // namespace qor
