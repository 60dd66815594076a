#pragma once
// Starting helper programs (a browser, an editor) without a shell: every
// argument reaches the program as it is.

#include <string>
#include <sys/types.h>
#include <vector>

namespace sys {

// Starts argv[0], looked up in PATH, with the arguments argv, the default
// signal mask and default handling of the signals the library redirects.
// The child is not waited for; a background thread collects its exit so that
// it leaves no zombie. Returns the child's pid, or -1 with the reason in
// `error` when the program could not be started.
pid_t spawn_detached(const std::vector<std::string>& argv, std::string& error);

}  // namespace sys
