#pragma once
// Ids for markup controls written without one: a process-wide counter that
// starts at 1000 and only grows, so the controls of every dialog of a run
// have distinct ids. GUI thread only.

#include <cstdint>

namespace qor::ui {

inline constexpr std::intptr_t first_markup_control_id = 1000;

std::intptr_t next_markup_control_id();

}  // namespace qor::ui
