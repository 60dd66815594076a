/*
 * Keeps one bar per key in a map. set replaces a bar whole but keeps its last_reported count. Both
 * set and advance drop a bar as soon as it counts as finished.
 */
#include "plugins/download_progress.h"

namespace qor {

int progress_scale_shift(std::int64_t total) {
    int shift = 0;
    while ((total >> shift) > 0x4000) ++shift;
    return shift;
}

void download_progress::set(int key, std::int64_t total, std::int64_t done) {
    progress_bar& bar = bars_[key];
    const std::int64_t reported = bar.last_reported;
    // last_reported is read before the assignment because the new bar overwrites it. For a new
    // key, operator[] first creates a default bar, so it starts at 0.
    bar = progress_bar{total, done, progress_scale_shift(total), reported};
    if (bar.finished()) bars_.erase(key);
}

void download_progress::advance(int key, std::int64_t bytes) {
    progress_bar* found = bar(key);
    if (found == nullptr) return;
    found->done += bytes;
    if (found->finished()) bars_.erase(key);
}

const progress_bar* download_progress::bar(int key) const {
    const auto found = bars_.find(key);
    return found == bars_.end() ? nullptr : &found->second;
}

progress_bar* download_progress::bar(int key) {
    const auto found = bars_.find(key);
    return found == bars_.end() ? nullptr : &found->second;
}

}  // namespace qor
