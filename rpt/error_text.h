#pragma once
// The text of the exception being handled, for log lines of receive paths
// that catch everything.

#include <string>

namespace mirn {

// Call only inside a catch handler: the full text of a mirn::exception, the
// what() of a std::exception, "unknown exception" for anything else.
std::string current_error_text();

}  // namespace mirn
