/*
 * Rethrows the exception being handled to sort it, returning its innermost description, what(), or
 * "unknown error".
 */
#include "transports/error_cause.h"

#include <exception>

#include "core/exception.h"

namespace mirn {

std::string current_cause() {
    try {
        throw;
    } catch (const exception& e) {
        return e.innermost().description();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace mirn
