#pragma once
// Where the example plugins keep their files: a configured folder first,
// then the user's XDG folder, then its usual default below $HOME.

#include <string>

namespace qorglint_examples {

// $NAME when set and not empty, else $HOME + "/" + fallback_below_home
// ("" when HOME is not set either).
std::string xdg_folder(const char* name, const char* fallback_below_home);

// Creates `path` and its missing parents (mode 0700 for new ones); an
// existing folder is fine. Returns "" or why it failed.
std::string make_folders(const std::string& path);

// The text of errno `error`.
std::string error_text(int error);

}  // namespace qorglint_examples
