#pragma once
// The scheduling priority of the own process.

namespace sys {

inline constexpr int high_process_nice = -10;
inline constexpr int normal_process_nice = 0;

// Sets the own process's nice value to -10 (high) or 0 (normal). Returns
// whether the system accepted it; raising the priority needs a privilege that
// an ordinary user lacks, and callers may ignore the answer.
bool set_process_priority(bool high);

}  // namespace sys
