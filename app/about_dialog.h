#pragma once
// The about text that the settings dialog's general page shows: the
// program's version and the plugins of the session, as rich text.

#include <string>
#include <vector>

#include "plugins/plugin_entry.h"

namespace qor {

// A loaded plugin library as the about text names it.
struct about_library {
    std::string name;
    std::string key;  // name + "_" + version
};

// "Available server plugins:<br>" and a line per entry of the session's list
// in list order, then "Loaded plugins (not available in session):<br>" and a
// line per loaded library whose key no entry has. Empty without either.
std::string about_plugins_text(const std::vector<plugin_entry>& entries,
                               const std::vector<about_library>& libraries);

// The program's version line, the web-site line and the plugins.
std::string about_text(const std::vector<plugin_entry>& entries,
                       const std::vector<about_library>& libraries);

}  // namespace qor
