#pragma once
// The innermost cause of the exception being handled, as a person reads it:
// what a failed attempt reports. Called only inside a catch block.

#include <string>

namespace mirn {

std::string current_cause();

}  // namespace mirn
