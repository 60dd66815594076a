#pragma once
// What the crash report says about the program and the machine. The facts
// that need the heap, locks or the time zone are gathered once, before any
// crash (`prepare`); the memory figures are read at the crash with
// open/read only.

#include <cstdint>

namespace mirn::crash {

class report_text;

struct machine_facts {
    char program_path[1024] = {};  // empty when /proc/self/exe cannot be read
    long processors = 0;
    int processor_type = 0;         // 8664 for x86-64, 586 for x86, 0 for others
    char system_name[64] = {};      // uname: "Linux"
    int version_major = 0;          // from the kernel release "6.1.0-21-amd64"
    int version_minor = 0;
    int build_number = 0;
    char system_text[400] = {};     // release, version and machine
    std::int64_t utc_offset = 0;    // seconds east of UTC at preparation

    void prepare();
};

// "Current Memory Load: ...": physical memory from /proc/meminfo, virtual
// memory as the address space the process may use and what it has left.
void write_memory_lines(report_text& out);

// The value of `key` (for example "MemTotal:") in a /proc text of
// "key value" lines; -1 when absent.
std::int64_t proc_value(const char* text, const char* key);

}  // namespace mirn::crash
