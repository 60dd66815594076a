/*
 * Maps message keys and relay error codes to the texts people see, converting the language's wide
 * strings to UTF-8. failure_message turns the exception being handled into one of these texts.
 */
#include "app/session_texts.h"

#include "app/control_rpc.h"
#include "core/exception.h"
#include "core/utf.h"
#include "ui/language.h"

namespace qor {

std::string language_text(std::string_view key) {
    return xstd::wide_to_utf8(ui::program_language_texts().translate(key, true));
}

const char* control_error_key(int code) {
    // Codes without a case here, such as 3 or 10, get the same key as code 2.
    switch (code) {
    case 1: return "ERROR_E_PROTOCOL";
    case 2: return "ERROR_E_ERROR";
    case 4: return "ERROR_E_NOT_EXISTING";
    case 5: return "ERROR_E_RESOLVE";
    case 6: return "ERROR_E_NOT_ALLOWED";
    case 7: return "ERROR_E_ALREADY";
    case 8: return "ERROR_E_PASSWORD";
    case 9: return "ERROR_E_WANT_TUNNEL";
    case 11: return "ERROR_E_NO_H225";
    case 12: return "ERROR_E_UNAVAILABLE";
    case 13: return "ERROR_E_NO_ADMIN";
    case 14: return "ERROR_E_MUST_LOGIN";
    case 15: return "ERROR_E_DISABLED";
    case 16: return "ERROR_E_NO_SESSION";
    default: return "ERROR_E_ERROR";
    }
}

std::string control_error_message(int code) { return language_text(control_error_key(code)); }

std::string failure_message(std::string_view library_error_key) {
    // The bare throw rethrows the exception currently being handled. Calling this outside a catch
    // block means there is none, and std::terminate is called.
    try {
        throw;
    } catch (const control_rpc::exception& e) {
        return control_error_message(e.code());
    } catch (const mirn::exception& e) {
        return language_text(library_error_key) + e.full_text();
    } catch (const std::string& message) {
        return message;
    }
}

}  // namespace qor
