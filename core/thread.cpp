#include "core/thread.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "core/crash_handler.h"
#include "core/exception.h"
#include "core/format.h"
#include "core/log.h"
#include "core/random.h"

namespace mirn {
namespace {

std::string thread_name(const std::string& base_name, int number) {
    return base_name.empty() ? std::string() : base_name + ":" + std::to_string(number);
}

// Seeds the calling thread's generator from the time; the thread id is mixed
// in so that threads started within the same second draw different values.
void seed_thread_random() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    seed_random(static_cast<unsigned>(now.tv_sec) ^ static_cast<unsigned>(now.tv_nsec) ^
                static_cast<unsigned>(current_thread_id()));
}

// Reports an exception that escaped `run` and ends the process. `text` is
// null for an exception of unknown type.
[[noreturn]] void abort_uncaught(const std::string* text, const std::string& log_line) {
    const long tid = current_thread_id();
    if (text) {
        std::fprintf(stderr, "[%ld] Uncaught exception: %s\n", tid, text->c_str());
    } else {
        std::fprintf(stderr, "[%ld] Uncaught exception\n", tid);
    }
    try {
        log({"Uncaught exception"}, log_line);
    } catch (...) {
        // The process ends anyway.
    }
    std::abort();
}

}  // namespace

long current_thread_id() { return static_cast<long>(gettid()); }

thread::thread(bool auto_delete, const std::string& base_name, int number)
    : name_(thread_name(base_name, number)), auto_delete_(auto_delete) {}

thread::~thread() {
    try {
        synchronize();
    } catch (...) {
        // Nothing more can be done for a thread whose end cannot be awaited.
    }
}

void thread::detach() {
    lock guard(mutex_);
    if (started_) throw exception("mirn::thread::detach", 24004, nullptr);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t id;
    const int error = pthread_create(&id, &attributes, &thread::start_routine, this);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        throw exception("mirn::thread::detach", 20001, nullptr, {"_beginthread", error});
    }
    // The new thread waits for mutex_ before it runs, so it cannot post done_
    // before it has been taken here.
    done_.wait();
    started_ = true;
}

void thread::synchronize() {
    try {
        done_.wait();
        done_.post();
    } catch (const exception& e) {
        throw exception("mirn::thread::synchronize", 24710, &e);
    }
}

void* thread::start_routine(void* self_pointer) {
    auto* self = static_cast<thread*>(self_pointer);
    install_crash_handler();
    seed_thread_random();
    if (!self->name_.empty()) {
        log({"thread"}, (format("[%1%] %2%") % current_thread_id() % self->name_).str());
    }
    bool started;
    {
        lock meet(self->mutex_);  // waits until detach has finished
        started = self->started_;
    }
    // Read before done_ is posted: after that a non-auto-delete object may be
    // gone at any moment.
    const bool delete_when_done = self->auto_delete_ && started;
    if (started) self->run_or_abort();
    self->done_.post();
    if (delete_when_done) delete self;
    return nullptr;
}

void thread::run_or_abort() {
    try {
        run();
    } catch (const exception& e) {
        const std::string text = e.full_text();
        abort_uncaught(&text, (format("desc: %1%") % text).str());
    } catch (const std::exception& e) {
        const std::string text = e.what();
        abort_uncaught(&text, (format("str: %1%") % text).str());
    } catch (...) {
        abort_uncaught(nullptr, "unknown");
    }
}

}  // namespace mirn
