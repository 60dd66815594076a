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
    return set;
}

class logoff_signal_thread : public mirn::thread {
public:
    explicit logoff_signal_thread(std::function<void(int)> on_signal)
        : mirn::thread(true, "log-off signals"), on_signal_(std::move(on_signal)) {}

protected:
    void run() override {
        const sigset_t set = logoff_signal_set();
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) == 0) on_signal_(signal);
        }
    }

private:
    const std::function<void(int)> on_signal_;
};

}  // namespace

void block_logoff_signals() {
    const sigset_t set = logoff_signal_set();
    const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (error != 0) {
        errno = error;
        MIRN_THROW_LOCATION("qor::block_logoff_signals");
    }
}

void start_logoff_signal_thread(std::function<void(int)> on_signal) {
    (new logoff_signal_thread(std::move(on_signal)))->detach();
}

}  // namespace qor
