#pragma once
// The six host functions a plugin gets at `init`, and the way they reach
// the one plugin host: while no host is attached they do nothing and return
// 0. Detaching waits for calls that are under way, so a plugin thread that
// calls late never touches a destroyed host.

#include "plugins/host/qorglint_plugin.h"

namespace qor {

class plugin_host;

// The table given to every plugin's `init`; valid for the life of the process.
const qorglint_host_interface& host_interface();

// Throws code 20005 when another host is attached.
void attach_host_functions(plugin_host& host);
// Never called from inside a host function, or with a lock that a host
// function takes.
void detach_host_functions();

}  // namespace qor
