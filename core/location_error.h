#pragma once
// Code 20005 ("exception thrown in %s:%d:%s") with a cause that says why the
// operation failed: the cause is a code 20004 ("runtime error: %s") exception
// carrying the reason, so full_text gives both lines.

#include <string>

namespace mirn {

[[noreturn]] void throw_location_because(const char* function, const char* file, int line,
                                         const std::string& reason);

}  // namespace mirn

// Throws code 20005 from `function` with the cause `reason`.
#define MIRN_THROW_LOCATION_BECAUSE(function, reason) \
    ::mirn::throw_location_because(function, __FILE__, __LINE__, reason)
