// A small shared library for the dynamic-library tests: it records the
// current directory at the moment it is loaded and exports two functions.
#include <unistd.h>

namespace {

char g_load_directory[4096];

__attribute__((constructor)) void record_load_directory() {
    if (!::getcwd(g_load_directory, sizeof g_load_directory)) g_load_directory[0] = '\0';
}

}  // namespace

extern "C" int qor_sample_answer() { return 42; }

extern "C" const char* qor_sample_load_directory() { return g_load_directory; }
