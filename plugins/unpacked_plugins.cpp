/*
 * Keeps one process-wide map from entry key to shared unpacked plugin, so a plugin unpacked once
 * is found by its key afterwards. Every function touches the map only while holding
 * plugin_loader_lock().
 */
#include "plugins/unpacked_plugins.h"

#include <map>

#include "plugins/plugin_extracted.h"
#include "plugins/plugin_loader_lock.h"

namespace qor {
namespace {

// Guarded by plugin_loader_lock().
std::map<std::string, std::shared_ptr<const plugin_extracted>>& unpacked() {
    static std::map<std::string, std::shared_ptr<const plugin_extracted>> plugins;
    return plugins;
}

}  // namespace

std::shared_ptr<const plugin_extracted> find_unpacked_plugin(const std::string& key) {
    const std::lock_guard guard(plugin_loader_lock());
    const auto found = unpacked().find(key);
    return found == unpacked().end() ? nullptr : found->second;
}

std::shared_ptr<const plugin_extracted> keep_unpacked_plugin(
    std::shared_ptr<const plugin_extracted> plugin) {
    const std::lock_guard guard(plugin_loader_lock());
    const std::string& key = plugin->key();
    // try_emplace leaves an existing entry alone. When two loaders race, the first plugin kept
    // wins and the second caller gets that one back.
    return unpacked().try_emplace(key, std::move(plugin)).first->second;
}

void forget_unpacked_plugins() {
    std::map<std::string, std::shared_ptr<const plugin_extracted>> dropped;
    {
        const std::lock_guard guard(plugin_loader_lock());
        // The swap empties the map under the lock, and `dropped` is destroyed after the guard. Any
        // plugin whose last reference was in the map is therefore destroyed without the lock held.
        dropped.swap(unpacked());
    }
}

}  // namespace qor
