#pragma once
// Showing a web address in the user's browser.

#include <string>

namespace mirn {

// With use_registered_browser set, the browser named by $BROWSER is started
// first (a ":"-separated list of commands, tried in order; "%s" in a command
// stands for the address, otherwise the address is its last argument). When
// that is not set or starts nothing, "xdg-open" opens the address. The
// address is always one argument of its own and never passes through a
// shell. Nothing is returned; a failure to start anything, and an empty
// address or one starting with "-" (it would read as an option), is logged.
void open_url(const std::string& url, bool use_registered_browser);

}  // namespace mirn
