#pragma once
// The standard PAC helper functions that are plain JavaScript, as the
// script engine loads them before a PAC script.

namespace mirn {

extern const char* const pac_helper_script;

}  // namespace mirn
