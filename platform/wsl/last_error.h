#pragma once
// The calling thread's text of the last failed window-system call: the calls
// answer false, 0 or an empty value, and this says what failed and why.

#include <string>

namespace wsl {

const std::string& last_error();
void set_last_error(std::string text);

}  // namespace wsl
