#pragma once
// mirn::semaphore: a counting semaphore with a maximum count and waits with
// time-outs; created with maximum 1 and initial count 1 it serves as a mutex.
// mirn::lock: the scope guard that takes a semaphore and gives it back.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace mirn {

class semaphore {
public:
    // Throws code 24003 ("CreateSempahore") unless 0 < maximum and
    // 0 <= initial <= maximum.
    semaphore(std::int32_t maximum, std::int32_t initial);
    virtual ~semaphore();

    semaphore(const semaphore&) = delete;
    semaphore& operator=(const semaphore&) = delete;

    // Takes one unit, waiting at most `seconds`; false on time-out.
    virtual bool wait_seconds(std::uint64_t seconds);
    // Takes one unit, waiting as long as it takes.
    virtual void wait();
    // Gives one unit back; throws code 24003 ("ReleaseSemaphore") when the
    // count is already at the maximum.
    virtual void post();
    // Takes one unit, waiting at most `milliseconds`; false on time-out.
    virtual bool wait_ms(std::uint64_t milliseconds);

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    const std::int32_t maximum_;
    std::int32_t count_;  // guarded by mutex_
};

// Waits (without time-out) on a semaphore for the life of the scope and posts
// it at the end; an error of that post is swallowed.
class lock {
public:
    // Throws code 24707 with the semaphore's exception inside when the wait fails.
    explicit lock(semaphore& s);
    ~lock();

    lock(const lock&) = delete;
    lock& operator=(const lock&) = delete;

private:
    semaphore& semaphore_;
};

}  // namespace mirn
