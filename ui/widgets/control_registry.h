#pragma once
// The records of skinned controls of one kind, by window, each living from
// the moment its window is skinned until the window is destroyed. The map's
// lock is held only while a record is looked up, added or removed.

#include <map>
#include <memory>
#include <mutex>

#include "platform/wsl/default_proc.h"
#include "platform/wsl/types.h"
#include "platform/wsl/window_data.h"

namespace qor::ui {

template <class Record>
class control_registry {
public:
    Record* find(wsl::hwnd window) const {
        std::lock_guard guard(lock_);
        const auto it = records_.find(window);
        return it == records_.end() ? nullptr : it->second.get();
    }

    Record* add(wsl::hwnd window, std::unique_ptr<Record> record) {
        std::lock_guard guard(lock_);
        Record* added = record.get();
        records_[window] = std::move(record);
        return added;
    }

    // Replaces the window's procedure with one that hands every message to
    // the window's record (the default procedure once there is none), and
    // returns the procedure it replaced.
    wsl::window_proc subclass(wsl::hwnd window) {
        return wsl::set_window_proc(window, [this, window](wsl::hwnd, std::uint32_t m, wsl::wparam w,
                                                          wsl::lparam l) -> wsl::lresult {
            Record* record = find(window);
            return record ? record->proc(m, w, l) : wsl::def_window_proc(window, m, w, l);
        });
    }

    // The end of a record at WM_DESTROY or WM_NCDESTROY: the previous
    // procedure is restored, the record freed, and the message passed on.
    wsl::lresult end(wsl::hwnd window, wsl::window_proc previous, std::uint32_t message, wsl::wparam w,
                     wsl::lparam l) {
        wsl::set_window_proc(window, previous);
        std::unique_ptr<Record> record;
        {
            std::lock_guard guard(lock_);
            const auto it = records_.find(window);
            if (it != records_.end()) {
                record = std::move(it->second);
                records_.erase(it);
            }
        }
        record.reset();
        return wsl::call_window_proc(previous, window, message, w, l);
    }

private:
    mutable std::mutex lock_;  // guards records_
    std::map<wsl::hwnd, std::unique_ptr<Record>> records_;
};

}  // namespace qor::ui
