// Linked into a second crash helper: stands in for libdw's reading of the
// process's modules (the executable's definition takes the place of the
// library's) and fails as QOR_CRASH_LOOKUP says: "fault" faults, "hang"
// never returns. The crash report must still be finished.

#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" __attribute__((no_sanitize("address", "undefined"))) int dwfl_linux_proc_report(Dwfl*, pid_t) {
    const char* how = std::getenv("QOR_CRASH_LOOKUP");
    if (how != nullptr && std::strcmp(how, "hang") == 0) {
        for (;;) pause();
    }
    int* volatile nowhere = nullptr;
    *nowhere = 1;  // a second fault, inside the report
    return 0;
}
