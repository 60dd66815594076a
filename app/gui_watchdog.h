#pragma once
// The GUI watchdog: a thread of its own that watches the GUI thread's
// heartbeat, which the GUI thread's 250 ms timer refreshes. A GUI thread that
// has not beaten for 20 s is asked to close; one silent for 25 s is killed.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core/thread.h"

namespace qor {

struct watchdog_timing {
    std::uint32_t close_after_ms = 19999;  // more than this: ask to close
    std::uint32_t kill_after_ms = 24999;   // more than this: end the process
    std::uint32_t check_every_ms = 5000;
};

enum class watchdog_action { none, request_close, kill };

watchdog_action watchdog_decision(std::uint32_t silent_ms, const watchdog_timing& timing);

struct watchdog_actions {
    std::function<void()> request_close;  // post WM_CLOSE to the GUI thread
    std::function<void()> kill;           // end the process
};

class gui_watchdog : public mirn::thread {
public:
    // The heartbeat starts at the current tick count. Starts the thread.
    gui_watchdog(watchdog_actions actions, watchdog_timing timing = {});
    ~gui_watchdog() override;

    // Called by the GUI thread: the GUI is alive now.
    void beat();

protected:
    void run() override;

private:
    std::uint32_t silent_ms() const;

    const watchdog_actions actions_;
    const watchdog_timing timing_;
    mutable std::mutex lock_;  // guards the fields below
    std::condition_variable wake_;
    std::uint32_t heartbeat_;
    bool stopping_ = false;
};

}  // namespace qor
