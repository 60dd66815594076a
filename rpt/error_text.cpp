/*
 * Rethrows the active exception to pick its log text by type; outside a handler the bare throw
 * terminates.
 */
#include "rpt/error_text.h"

#include <exception>

#include "core/exception.h"

namespace mirn {

std::string current_error_text() {
    try {
        throw;
    } catch (const mirn::exception& e) {
        return e.full_text();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace mirn
