#pragma once
// Helpers of the window-system tests: a log of the messages that reach
// windows, classes whose procedure writes to such a log, and a thread with
// its own message queue.

#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/wsl/rect.h"
#include "platform/wsl/wsl.h"

namespace wsl_test {

using wsl::hwnd;

struct logged_message {
    hwnd window;
    std::uint32_t message;
    bool operator==(const logged_message&) const = default;
};

// Filled from any thread.
class message_log {
public:
    void add(hwnd window, std::uint32_t message) {
        std::lock_guard guard(mutex_);
        entries_.push_back({window, message});
    }
    std::vector<logged_message> entries() const {
        std::lock_guard guard(mutex_);
        return entries_;
    }
    void clear() {
        std::lock_guard guard(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<logged_message> entries_;  // guarded by mutex_
};

// A class name no other test uses (classes are process-wide).
inline std::string unique_class_name(const std::string& base) {
    static std::atomic<int> counter{0};
    return base + "_" + std::to_string(counter.fetch_add(1));
}

// Registers a class whose procedure logs each message and then hands it to
// def_window_proc; `log` must outlive the class's windows.
inline std::string logging_class(message_log& log) {
    const std::string name = unique_class_name("logging");
    wsl::register_class(name,
                        [&log](hwnd window, std::uint32_t message, wsl::wparam w, wsl::lparam l) {
                            log.add(window, message);
                            return wsl::def_window_proc(window, message, w, l);
                        });
    return name;
}

// Registers a class with the given procedure under a fresh name.
inline std::string class_with(wsl::window_proc proc) {
    const std::string name = unique_class_name("class");
    wsl::register_class(name, std::move(proc));
    return name;
}

inline hwnd create(const std::string& class_name, hwnd parent = 0, std::uint32_t style = 0,
                   std::intptr_t id = 0) {
    wsl::create_struct spec;
    spec.class_name = class_name;
    spec.parent = parent;
    spec.style = style;
    spec.id = id;
    return wsl::create_window(spec);
}

// A window of `class_name` with its window rectangle `r` (screen coordinates
// for a top-level window, the parent's client coordinates for a child).
inline hwnd create_at(const std::string& class_name, wsl::rect r, std::uint32_t style,
                      hwnd parent = 0, std::uint32_t ex_style = 0) {
    wsl::create_struct spec;
    spec.class_name = class_name;
    spec.style = style;
    spec.ex_style = ex_style;
    spec.parent = parent;
    spec.x = r.left;
    spec.y = r.top;
    spec.width = r.width();
    spec.height = r.height();
    return wsl::create_window(spec);
}

// Runs `body` on a thread of its own, which ends (and loses its queue) when
// the body returns; the destructor waits for it.
class queue_thread {
public:
    template <class Body>
    explicit queue_thread(Body body)
        : thread_([this, body = std::move(body)]() mutable {
              wsl::ensure_message_queue();
              id_.set_value(wsl::current_thread_id());
              body();
          }) {}
    ~queue_thread() { join(); }
    queue_thread(const queue_thread&) = delete;
    queue_thread& operator=(const queue_thread&) = delete;

    // The thread's id, once its queue exists.
    wsl::thread_id id() {
        if (!id_known_) {
            id_value_ = id_.get_future().get();
            id_known_ = true;
        }
        return id_value_;
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::promise<wsl::thread_id> id_;
    wsl::thread_id id_value_ = 0;
    bool id_known_ = false;
    std::thread thread_;  // last: started once the members above exist
};

// Dispatches the messages waiting for this thread (translated, so keys
// give WM_CHAR), without waiting for more.
inline void pump() {
    wsl::msg message;
    while (wsl::peek_message(message, {}, wsl::PM_REMOVE)) {
        wsl::translate_message(message);
        wsl::dispatch_message(message);
    }
}

// Takes messages and dispatches them until WM_QUIT.
inline void pump_until_quit() {
    wsl::msg message;
    while (wsl::get_message(message)) wsl::dispatch_message(message);
}

}  // namespace wsl_test
