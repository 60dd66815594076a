#pragma once
// The crash handler: on SIGSEGV, SIGBUS, SIGFPE or SIGILL the faulting thread
// appends a report to "coredump.txt" in the current directory and the
// signal is raised again with its default action, so that the exit status
// and the system's core handling still show the crash.
//
// The handler runs on an alternate signal stack (a thread whose stack has
// overflowed can still report) and writes with write(2) only, from memory
// prepared when it was installed. Function names and source lines come last,
// from libdw, which is not safe in a signal handler: a hang there ends at the
// report's time limit, a second fault there is caught, and in both cases the
// frames are written without names and the report is finished. One report is
// written at a time: a thread that faults while another reports waits for
// the process to end.

namespace mirn {

// For the calling thread: gives it an alternate signal stack. The first call
// in the process also gathers what the report needs and installs the
// handlers, for each of the four signals whose action is still the default
// (a handler that a sanitizer or debugger installed before is left alone).
// Called at start-up for the main thread and at the start of every library
// thread.
void install_crash_handler();

}  // namespace mirn
