#pragma once
// The user's base folders of the XDG base directory rules.

#include <string>

namespace sys {

// $HOME, else the home folder of the user's password entry; "" when neither
// is known.
std::string home_folder();

// The absolute folder in the environment variable `variable` (a relative
// value is ignored, as the rules say), else the home folder followed by
// `below_home` (".config", ".cache", ".local/share"); "" when no home
// folder is known.
std::string xdg_folder(const char* variable, const char* below_home);

}  // namespace sys
