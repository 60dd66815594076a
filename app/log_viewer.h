#pragma once
// "Log" of the application menu: the program's log opens in the desktop's
// viewer for text files (xdg-open picks the one the person chose), as a
// program of its own that this one does not wait for.

#include <string>

namespace qor {

// Opens `log_file` (relative to the current folder) with xdg-open. Nothing
// opens when `log_active` is false. False, with what failed and why in
// `error`, when there is no log or the viewer could not be started.
bool open_log_viewer(const std::string& log_file, bool log_active, std::string& error);

}  // namespace qor
