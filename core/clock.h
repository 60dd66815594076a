#pragma once
// The process clock: milliseconds since the library came up, monotonic and
// safe across the 32-bit tick counter's wrap-around; and the calendar clock.

#include <cstdint>

namespace mirn {

std::uint64_t now_ms();
std::uint64_t now_seconds();

// Seconds since 1970-01-01 UTC times 1,000 (whole seconds only).
std::uint64_t wall_ms();
std::uint64_t wall_seconds();

// The system's 32-bit millisecond tick counter (CLOCK_MONOTONIC, cut to 32 bits).
std::uint32_t tick_count();

namespace detail {
// Starts the accumulated count at 0; called by mirn::init.
void init_clock();
// Accumulates the tick `reading` into `total` given the `last` reading.
std::uint64_t accumulate_ticks(std::uint64_t total, std::uint32_t last, std::uint32_t reading);
}  // namespace detail

}  // namespace mirn
