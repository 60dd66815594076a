#pragma once
// The program's process: start-up, the main dialog's life and teardown.

namespace qor {

// Runs the program with the process's command line and ends the process
// with exit code 0; never returns. Destructors of static objects do not run.
[[noreturn]] void run_program(int argc, char** argv);

}  // namespace qor
