#pragma once
// Lines for the person at the terminal. When the log does not echo its lines
// on standard error (set_log_echo), standard error carries only these, each
// as "PROGRAM: text": errors, answers asked for, what to do next. When the
// log echoes, its own lines already show everything and these are dropped,
// so the caller logs the same text as well.

#include <string_view>

namespace mirn {

void tell_person(std::string_view text);

}  // namespace mirn
