/*
 * The 20004 reason exception is a local cause; the thrown 20005 exception keeps its own copy of
 * it.
 */
#include "core/location_error.h"

#include "core/exception.h"

namespace mirn {

void throw_location_because(const char* function, const char* file, int line,
                            const std::string& reason) {
    const exception cause(function, 20004, nullptr, {reason});
    throw exception(function, 20005, &cause, {file, line, function});
}

}  // namespace mirn
