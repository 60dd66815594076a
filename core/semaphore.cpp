/*
 * Implements the semaphore as a count guarded by a mutex, plus a condition variable. Waits block
 * until the count is above zero and then take one unit; post adds one unit and wakes one waiter.
 * Bad arguments and errors from the standard threading calls are thrown as code 24003, carrying
 * the message, a call name and the error number. wait_seconds and very long millisecond waits turn
 * into a wait without end.
 */
#include "core/semaphore.h"

#include <cerrno>
#include <chrono>
#include <limits>
#include <system_error>

#include "core/exception.h"

namespace mirn {
namespace {

// Longer waits are waits without end; the bound keeps the deadline inside
// the range of the steady clock.
constexpr std::uint64_t longest_timed_wait_ms = 100ull * 365 * 24 * 3600 * 1000;

[[noreturn]] void throw_system_error(const char* where, const char* call, int error_number) {
    throw exception(where, 24003, nullptr,
                    {std::generic_category().message(error_number), call, error_number});
}

[[noreturn]] void throw_system_error(const char* where, const char* call,
                                     const std::system_error& e) {
    throw exception(where, 24003, nullptr, {e.code().message(), call, e.code().value()});
}

}  // namespace

semaphore::semaphore(std::int32_t maximum, std::int32_t initial)
    : maximum_(maximum), count_(initial) {
    // Bad arguments are reported as EINVAL, with the same code and form as a failed system call.
    if (maximum <= 0 || initial < 0 || initial > maximum) {
        throw_system_error("semaphore::semaphore", "CreateSempahore", EINVAL);
    }
}

semaphore::~semaphore() = default;

bool semaphore::wait_seconds(std::uint64_t seconds) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // The conversion to milliseconds saturates instead of wrapping; the saturated value is past
    // wait_ms's bound, so the wait has no end.
    return wait_ms(seconds > most / 1000 ? most : seconds * 1000);
}

void semaphore::wait() {
    try {
        std::unique_lock guard(mutex_);
        // The predicate is checked again after each wake-up, so a spurious wake-up never takes a
        // unit.
        posted_.wait(guard, [this] { return count_ > 0; });
        --count_;
    } catch (const std::system_error& e) {
        throw_system_error("mirn::semaphore::wait", "WaitForSingleObject", e);
    }
}

void semaphore::post() {
    try {
        std::lock_guard guard(mutex_);
        // A post at the maximum adds nothing and wakes nobody; it only throws EOVERFLOW.
        if (count_ == maximum_) {
            throw_system_error("semaphore::post", "ReleaseSemaphore", EOVERFLOW);
        }
        ++count_;
        // Notified under the mutex, so a waiter that then destroys the
        // semaphore cannot do so while this call still uses it.
        posted_.notify_one();
    } catch (const std::system_error& e) {
        throw_system_error("semaphore::post", "ReleaseSemaphore", e);
    }
}

bool semaphore::wait_ms(std::uint64_t milliseconds) {
    if (milliseconds >= longest_timed_wait_ms) {
        wait();
        return true;
    }
    try {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        std::unique_lock guard(mutex_);
        // False means the deadline passed with the count still zero; no unit is taken then.
        if (!posted_.wait_until(guard, deadline, [this] { return count_ > 0; })) return false;
        --count_;
        return true;
    } catch (const std::system_error& e) {
        throw_system_error("mirn::semaphore::wait(uint,uint)", "WaitForSingleObject", e);
    }
}

lock::lock(semaphore& s) : semaphore_(s) {
    try {
        semaphore_.wait();
    } catch (const exception& e) {
        // The semaphore's exception becomes the cause inside code 24707.
        throw exception("mirn::lock::lock", 24707, &e);
    }
}

lock::~lock() {
    try {
        semaphore_.post();
    } catch (...) {
        // A failed release cannot be reported from a destructor.
    }
}

}  // namespace mirn
