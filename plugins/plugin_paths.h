#pragma once
// Where plugins live on disk: package files in the user's data folder
// (they survive restarts), unpacked plugins in the user's cache folder (the
// program's folder is not writable, and /tmp may be mounted noexec).

#include <string>

namespace qor {

// $XDG_DATA_HOME/ZELT QOR Plugins/ ($XDG_DATA_HOME defaulting to
// ~/.local/share), created when missing; creation errors are ignored (a
// package then cannot be saved, and that write says why). Ends with "/".
// Throws package_error when there is neither $XDG_DATA_HOME nor a home.
std::string plugin_folder();

// $XDG_CACHE_HOME/ZELT QOR/ ($XDG_CACHE_HOME defaulting to ~/.cache),
// created with mode 0700 when missing and set to 0700 when it exists. Ends
// with "/". Throws package_error when it cannot be made, is not a directory
// (a link counts as none) or belongs to another user.
std::string unpack_root();

}  // namespace qor
