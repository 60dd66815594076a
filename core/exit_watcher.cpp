#include "core/exit_watcher.h"

#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "core/exception.h"
#include "core/semaphore.h"
#include "core/thread.h"
#include "platform/sys/call_error.h"
#include "platform/sys/named_semaphore.h"

namespace mirn {
namespace {

// Shared by the installer and the watcher thread.
struct watch {
    watch(std::string name, exit_callback on_exit)
        : name(std::move(name)), exit_semaphore(sys::named_semaphore::create(this->name)),
          on_exit(std::move(on_exit)) {}

    const std::string name;
    sys::named_semaphore exit_semaphore;
    const exit_callback on_exit;
    std::atomic<bool> stopping{false};
    semaphore finished{1, 0};  // posted when the watcher is done
};

// Set on the watcher thread while it runs the callback.
thread_local bool t_in_exit_callback = false;

class terminate_thread final : public thread {
public:
    explicit terminate_thread(std::shared_ptr<watch> w) : thread(true), watch_(std::move(w)) {}

protected:
    void run() override {
        try {
            watch_->exit_semaphore.wait();
            if (!watch_->stopping) call_exit_callback();
        } catch (const sys::call_error&) {
            // The semaphore cannot be waited on: nobody can ask us to exit.
        }
        watch_->finished.post();
    }

private:
    void call_exit_callback() {
        t_in_exit_callback = true;
        try {
            watch_->on_exit();
        } catch (...) {
            // The callback's errors are its own.
        }
        t_in_exit_callback = false;
    }

    std::shared_ptr<watch> watch_;
};

struct watcher_state {
    std::mutex lock;
    std::shared_ptr<watch> current;  // guarded by lock
};

watcher_state& state() {
    static auto* s = new watcher_state;  // used by threads until the process ends
    return *s;
}

[[noreturn]] void throw_call_error(const char* where, const sys::call_error& e) {
    throw exception(where, 24003, nullptr, {e.reason(), e.call(), e.error_number()});
}

}  // namespace

std::string exit_semaphore_name(pid_t pid) { return "/MIRNEXIT_" + std::to_string(pid); }

void install_exit_watcher(exit_callback on_exit) {
    watcher_state& s = state();
    std::lock_guard guard(s.lock);
    if (s.current) {
        throw exception("mirn::install_exit_watcher", 20003, nullptr,
                        {"exit watcher already installed"});
    }
    std::shared_ptr<watch> w;
    try {
        w = std::make_shared<watch>(exit_semaphore_name(getpid()), std::move(on_exit));
    } catch (const sys::call_error& e) {
        throw_call_error("mirn::install_exit_watcher", e);
    }
    auto* watcher = new terminate_thread(w);
    try {
        watcher->detach();
    } catch (...) {
        delete watcher;
        try {
            sys::named_semaphore::unlink(w->name);
        } catch (const sys::call_error&) {
            // The refused thread is the error worth reporting.
        }
        throw;
    }
    s.current = std::move(w);
}

void uninstall_exit_watcher() {
    std::shared_ptr<watch> w;
    {
        watcher_state& s = state();
        std::lock_guard guard(s.lock);
        if (!s.current) return;
        w = std::exchange(s.current, nullptr);
        w->stopping = true;
        try {
            w->exit_semaphore.post();
            sys::named_semaphore::unlink(w->name);
        } catch (const sys::call_error& e) {
            throw_call_error("mirn::uninstall_exit_watcher", e);
        }
    }
    // Waited for outside the lock, so a running callback may itself install or
    // uninstall; a callback that uninstalls must not wait for itself.
    if (!t_in_exit_callback) w->finished.wait();
}

void ask_process_to_exit(pid_t pid) {
    try {
        sys::named_semaphore::open(exit_semaphore_name(pid)).post();
    } catch (const sys::call_error& e) {
        throw_call_error("mirn::ask_process_to_exit", e);
    }
}

}  // namespace mirn
