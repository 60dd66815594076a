/*
 * Caches the answer to call 29. The folder is read again when its write time changed, when the
 * answer is max_age_ms old, or when the clock went back.
 */
#include "relay/plugin_catalog_cache.h"

#include "relay/plugin_catalog.h"

namespace relay {

mirn::packet plugin_catalog_cache::results(std::int64_t now_ms) {
    // The folder's time is read before locking. A missing folder gives nothing, which equals an
    // earlier nothing.
    const auto changed = folder_time();
    std::lock_guard guard(lock_);
    const bool fresh = reads_ != 0 && changed == read_folder_time_ &&
                       now_ms - read_at_ms_ < max_age_ms && now_ms >= read_at_ms_;
    if (!fresh) {
        results_ = plugin_list_results(read_plugin_catalog(folder_));
        read_folder_time_ = changed;
        read_at_ms_ = now_ms;
        ++reads_;
    }
    return results_;
}

std::uint64_t plugin_catalog_cache::reads() const {
    std::lock_guard guard(lock_);
    return reads_;
}

std::optional<std::filesystem::file_time_type> plugin_catalog_cache::folder_time() const {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(folder_, error);
    if (error) return std::nullopt;
    return time;
}

}  // namespace relay
