#pragma once
// The texts the session shows to people: language texts by key, and the
// messages for the relay's error codes and for failed connections.

#include <string>
#include <string_view>

namespace qor {

// The current language's text of message key `key` (looked up as
// "generic_" + key, English when missing), in UTF-8.
std::string language_text(std::string_view key);

// The language key of a control call's error code ("ERROR_E_ERROR" for
// codes without their own message).
const char* control_error_key(int code);
// The message shown for a control call's error code.
std::string control_error_message(int code);

// Called in a catch handler: the message of the exception being handled. A
// control call's error gives the message of its code, a library error the
// language text `library_error_key` followed by its full text, a thrown text
// itself; any other exception is rethrown.
std::string failure_message(std::string_view library_error_key);

}  // namespace qor
