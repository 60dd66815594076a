#pragma once
// mirn::thread: the base of every library thread. An object runs its `run`
// once on an operating-system thread of its own, started with `detach`.
//
// Joining is done through the `done` semaphore, which the thread holds while
// it runs. An auto-delete object deletes itself after `run` has returned;
// any other object is deleted by its owner, and the base destructor waits for
// the thread to end. That wait comes after the derived destructors have run,
// so a derived class whose `run` may still be going calls `synchronize` first.
//
// An exception escaping `run` is written to standard error and the log, and
// the process is aborted.

#include <string>

#include "core/semaphore.h"

namespace mirn {

// The operating-system id of the calling thread.
long current_thread_id();

class thread {
public:
    // With a non-empty base name the thread is named base_name + ":" + number
    // and logs that name when it starts; otherwise it is unnamed.
    explicit thread(bool auto_delete, const std::string& base_name = "", int number = 0);
    virtual ~thread();

    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    // Starts the thread. Throws code 24004 when it was started before and
    // code 20001 when the system refuses a new thread.
    void detach();
    // Waits until the thread has ended; returns at once for a thread that was
    // never started or has already ended. A failure throws code 24710. Never
    // called from the thread itself.
    void synchronize();

    const std::string& name() const { return name_; }

protected:
    // The body of the thread.
    virtual void run() = 0;

private:
    static void* start_routine(void* self);
    // Calls `run`; an exception escaping it ends the process.
    void run_or_abort();

    const std::string name_;
    const bool auto_delete_;
    semaphore mutex_{1, 1};  // guards started_; detach and the new thread meet on it
    semaphore done_{1, 1};   // held while the thread runs
    bool started_ = false;
};

}  // namespace mirn
