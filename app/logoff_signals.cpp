/*
 * Turns SIGTERM, SIGHUP and SIGINT into calls on a thread of their own. block_logoff_signals must
 * run in main before other threads so that every thread inherits the mask. The detached thread
 * then takes each signal with sigwait and calls log_off, or quit_now for a repeated SIGINT.
 */
#include "app/logoff_signals.h"

#include <signal.h>

#include <cerrno>
#include <utility>

#include "core/exception.h"
#include "core/thread.h"

namespace qor {
namespace {

sigset_t logoff_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    return set;
}

class logoff_signal_thread : public mirn::thread {
public:
    explicit logoff_signal_thread(logoff_signal_actions actions)
        : mirn::thread(true, "log-off signals"), actions_(std::move(actions)) {}

protected:
    void run() override {
        const sigset_t set = logoff_signal_set();
        bool interrupted = false;  // this thread only
        for (;;) {
            int signal = 0;
            // A failed sigwait is retried, not ended.
            if (sigwait(&set, &signal) != 0) continue;
            // Only a repeated SIGINT quits. SIGINT, SIGTERM, SIGINT gives log_off, log_off,
            // quit_now, while SIGTERM, SIGTERM gives log_off twice.
            if (signal == SIGINT && interrupted) {
                actions_.quit_now();
                continue;
            }
            interrupted = interrupted || signal == SIGINT;
            actions_.log_off(signal);
        }
    }

private:
    const logoff_signal_actions actions_;
};

}  // namespace

void block_logoff_signals() {
    const sigset_t set = logoff_signal_set();
    // pthread_sigmask returns its error instead of setting errno, so the value is stored in errno
    // before the throw.
    const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (error != 0) {
        errno = error;
        MIRN_THROW_LOCATION("qor::block_logoff_signals");
    }
}

void start_logoff_signal_thread(logoff_signal_actions actions) {
    (new logoff_signal_thread(std::move(actions)))->detach();
}

}  // namespace qor
