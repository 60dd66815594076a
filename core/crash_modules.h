#pragma once
// Where addresses lie among the process's mapped files, read from
// /proc/self/maps with open/read only (no heap, no locks), for the crash
// report. A module is a file mapped into the process; its sections are its
// consecutive mappings, counted from 1; its base is the start of the first.

#include <cstddef>
#include <cstdint>

namespace mirn::crash {

struct module_place {
    std::uintptr_t base = 0;            // 0: the address lies in no mapped file
    unsigned section = 0;               // the mapping holding the address, from 1
    std::uintptr_t section_offset = 0;  // the address's offset in that mapping
    char path[512] = {};
};

// Fills places[i] for addresses[i]; false when the map cannot be read.
bool locate_modules(const std::uintptr_t* addresses, std::size_t count, module_place* places);

// One line of /proc/self/maps taken apart; false for a line of another form.
struct map_line {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    const char* path = nullptr;  // empty for anonymous memory
    std::size_t path_length = 0;
};
bool parse_map_line(const char* line, std::size_t length, map_line& out);

}  // namespace mirn::crash
