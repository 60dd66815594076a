#include "platform/wsl/window_table.h"

#include <algorithm>

#include "platform/wsl/constants.h"

namespace wsl::detail {

window_table& window_table::instance() {
    static auto* table = new window_table;
    return *table;
}

bool window_record::is_child() const { return (style & WS_CHILD) != 0 && parent != 0; }

hwnd window_table::next_free_handle() {
    // Handles are not reused until the 32-bit counter wraps, so a stale
    // handle does not reach a newer window.
    for (;;) {
        if (next_handle_ < first_handle || next_handle_ >= last_handle) next_handle_ = first_handle;
        if (records_.count(next_handle_) == 0) return next_handle_++;
        ++next_handle_;
    }
}

namespace {

// A new top-level window goes on top of the others of its kind: topmost
// ones above all, the others just below the topmost ones.
void insert_top_level(window_table::access& table, hwnd window, bool topmost) {
    auto position = table.top_order.begin();
    if (!topmost) {
        while (position != table.top_order.end()) {
            const window_record* other = table.find(*position);
            if (other == nullptr || (other->ex_style & WS_EX_TOPMOST) == 0) break;
            ++position;
        }
    }
    table.top_order.insert(position, window);
}

}  // namespace

hwnd window_table::add(window_record record) {
    std::lock_guard guard(mutex_);
    const hwnd parent = record.parent;
    if (parent != 0 && records_.count(parent) == 0) return 0;
    const hwnd handle = next_free_handle();
    const bool top_level = !record.is_child();
    const bool topmost = (record.ex_style & WS_EX_TOPMOST) != 0;
    records_.emplace(handle, std::move(record));
    if (parent != 0) records_[parent].children.push_back(handle);
    if (top_level) {
        access table{records_, top_order_};
        insert_top_level(table, handle, topmost);
    }
    return handle;
}

bool window_table::remove(hwnd window) {
    // The record is destroyed after the mutex is released: its procedure's
    // captured state may call back into the window system when it goes.
    window_record removed;
    std::lock_guard guard(mutex_);
    const auto found = records_.find(window);
    if (found == records_.end()) return false;
    const auto parent = records_.find(found->second.parent);
    if (parent != records_.end()) {
        auto& siblings = parent->second.children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
    for (const hwnd child : found->second.children) {
        const auto orphan = records_.find(child);
        if (orphan != records_.end()) orphan->second.parent = 0;
    }
    top_order_.erase(std::remove(top_order_.begin(), top_order_.end(), window), top_order_.end());
    removed = std::move(found->second);
    records_.erase(found);
    return true;
}

std::size_t window_table::remove_thread_windows(thread_id owner) {
    std::vector<hwnd> doomed;
    {
        std::lock_guard guard(mutex_);
        for (const auto& [handle, record] : records_) {
            if (record.owner == owner) doomed.push_back(handle);
        }
    }
    std::size_t removed = 0;
    for (const hwnd window : doomed) removed += remove(window) ? 1 : 0;
    return removed;
}

std::size_t window_table::count_of_class(const std::string& class_key) const {
    std::lock_guard guard(mutex_);
    return static_cast<std::size_t>(
        std::count_if(records_.begin(), records_.end(),
                      [&](const auto& entry) { return entry.second.class_key == class_key; }));
}

}  // namespace wsl::detail
