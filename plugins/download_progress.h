#pragma once
// The progress of plugin downloads as the plugin manager shows it: one bar
// per key (0: this side's overall progress, 1: the other side's), each with
// its total and the bytes done, scaled so that a bar's range fits the 16-bit
// range of a progress control. GUI thread only.

#include <cstdint>
#include <map>
#include <optional>

namespace qor {

// The smallest number of right shifts that brings `total` to 0x4000 or less.
int progress_scale_shift(std::int64_t total);

struct progress_bar {
    std::int64_t total = 0;
    std::int64_t done = 0;
    int shift = 0;
    // The bytes done when the other side was last told (client only).
    std::int64_t last_reported = 0;

    int range() const { return static_cast<int>(total >> shift); }
    int position() const { return static_cast<int>(done >> shift); }
    // A bar goes when its bytes are all done, or when the total is -1
    // (nothing more to come).
    bool finished() const { return total == -1 || done >= total; }
};

class download_progress {
public:
    static constexpr int own = 0;
    static constexpr int peer = 1;

    // Sets bar `key` to (total, done), creating it; a finished bar is removed.
    void set(int key, std::int64_t total, std::int64_t done);
    // Adds `bytes` to bar `key`'s done; a bar that finishes is removed.
    // Nothing happens when there is no such bar.
    void advance(int key, std::int64_t bytes);
    void remove(int key) { bars_.erase(key); }
    void clear() { bars_.clear(); }

    const progress_bar* bar(int key) const;
    progress_bar* bar(int key);
    std::size_t size() const { return bars_.size(); }

private:
    std::map<int, progress_bar> bars_;
};

}  // namespace qor
