#pragma once
// SIGTERM and SIGHUP as log-off: the signals are blocked in every thread and
// one thread takes them with sigwait, so the handling runs as ordinary code
// rather than in a signal handler.

#include <functional>

namespace qor {

// Blocks SIGTERM and SIGHUP in the calling thread and in every thread it
// starts afterwards. Called first thing in main, before any thread exists.
void block_logoff_signals();

// Starts the thread that waits for the blocked signals and calls `on_signal`
// with each one for the rest of the process. A signal that arrived after
// block_logoff_signals and before this call is still delivered.
void start_logoff_signal_thread(std::function<void(int signal)> on_signal);

}  // namespace qor
