#pragma once
// SIGTERM, SIGHUP and SIGINT as log-off: the signals are blocked in every
// thread and one thread takes them with sigwait, so the handling runs as
// ordinary code rather than in a signal handler. A second SIGINT (Ctrl+C
// pressed again while the program logs off) asks to quit at once.

#include <functional>

namespace qor {

struct logoff_signal_actions {
    std::function<void(int signal)> log_off;  // SIGTERM, SIGHUP, the first SIGINT
    std::function<void()> quit_now;           // every further SIGINT
};

// Blocks the log-off signals in the calling thread and in every thread it
// starts afterwards. Called first thing in main, before any thread exists.
void block_logoff_signals();

// Starts the thread that waits for the blocked signals and runs `actions`
// for the rest of the process. A signal that arrived after
// block_logoff_signals and before this call is still delivered.
void start_logoff_signal_thread(logoff_signal_actions actions);

}  // namespace qor
