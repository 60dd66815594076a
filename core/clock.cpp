/*
 * Keeps a process-wide millisecond count that starts at 0 and grows by the 32-bit tick counter's
 * difference at each read, so the counter wrapping never makes the count go back. The calendar
 * functions read time() directly.
 */
#include "core/clock.h"

#include <ctime>
#include <mutex>

namespace mirn {
namespace {

struct process_clock {
    std::mutex lock;
    // The first reading is taken when the state is created, which is what init_clock triggers.
    std::uint32_t last_reading = tick_count();
    std::uint64_t total = 0;
};

// Never destroyed: threads read the clock until the process ends.
process_clock& clock_state() {
    static auto* c = new process_clock;
    return *c;
}

}  // namespace

std::uint32_t tick_count() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Only the low 32 bits are kept, so the value wraps every 2^32 ms.
    return static_cast<std::uint32_t>(ms);
}

std::uint64_t detail::accumulate_ticks(std::uint64_t total, std::uint32_t last, std::uint32_t reading) {
    // Example: last 0xFFFFFFF0 and reading 0x10 add 0x20, which is 32 ms. A gap of 2^32 ms or more
    // between reads is counted modulo 2^32.
    return total + static_cast<std::uint32_t>(reading - last);  // modulo 2^32
}

void detail::init_clock() { clock_state(); }

std::uint64_t now_ms() {
    process_clock& c = clock_state();
    std::lock_guard guard(c.lock);
    // The reading is taken under the lock, so concurrent callers apply their differences in order.
    const std::uint32_t reading = tick_count();
    c.total = detail::accumulate_ticks(c.total, c.last_reading, reading);
    c.last_reading = reading;
    return c.total;
}

std::uint64_t now_seconds() { return now_ms() / 1000u; }

std::uint64_t wall_seconds() { return static_cast<std::uint64_t>(std::time(nullptr)); }

std::uint64_t wall_ms() { return wall_seconds() * 1000u; }

}  // namespace mirn
