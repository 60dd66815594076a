#pragma once
// The exit watcher: another process asks this one to shut down by posting the
// named semaphore "/MIRNEXIT_" + this process's id. A watcher thread waits on
// it and then calls the installed exit callback once.

#include <sys/types.h>

#include <functional>
#include <string>

namespace mirn {

using exit_callback = std::function<void()>;

// Creates this process's exit semaphore and starts the watcher thread. Throws
// code 20003 when a watcher is already installed and code 24003 when the
// semaphore cannot be created. Exceptions from the callback are swallowed.
void install_exit_watcher(exit_callback on_exit);

// Stops the watcher without calling the callback (waiting for a callback that
// is already running) and removes the semaphore's name. Does nothing when no
// watcher is installed.
void uninstall_exit_watcher();

// "/MIRNEXIT_" followed by the process id in decimal.
std::string exit_semaphore_name(pid_t pid);

// Asks process `pid` to exit by posting its exit semaphore. Throws code 24003
// when that fails, for instance because `pid` runs no exit watcher.
void ask_process_to_exit(pid_t pid);

}  // namespace mirn
