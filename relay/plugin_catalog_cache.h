#pragma once
// The answer of control call 29, kept between calls: reading the package
// folder means opening every package, so it is read again only when the
// folder itself changed (a package added, removed or renamed into place) or
// when the kept answer is older than max_age_ms (a package rewritten in
// place). Any thread; the kept answer is guarded by its own lock.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "core/packet.h"

namespace relay {

class plugin_catalog_cache {
public:
    static constexpr std::int64_t max_age_ms = 5'000;

    explicit plugin_catalog_cache(std::string folder) : folder_(std::move(folder)) {}

    // The results of call 29 (see plugin_list_results) at `now_ms`.
    mirn::packet results(std::int64_t now_ms);
    // How often the folder has been read.
    std::uint64_t reads() const;

private:
    std::optional<std::filesystem::file_time_type> folder_time() const;

    const std::string folder_;
    mutable std::mutex lock_;
    // Guarded by lock_.
    mirn::packet results_;
    std::optional<std::filesystem::file_time_type> read_folder_time_;
    std::int64_t read_at_ms_ = 0;
    std::uint64_t reads_ = 0;
};

}  // namespace relay
