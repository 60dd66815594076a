/*
 * Finds, for a list of code addresses, the mapped file each one lies in, by reading
 * /proc/self/maps with open and read into a stack buffer and parsing it line by line. Each line
 * gives start, end and path. Consecutive lines of the same file form a run: the run's first start
 * is the module base, and its line count numbers the sections. Each address inside a line gets the
 * base, the section number, its offset in that line and the path.
 */
#include "core/crash_modules.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mirn::crash {
namespace {

// Reads lowercase hex digits up to `stop` and consumes the stop character. It fails on an empty
// field, any other character, or reaching `end` first.
bool hex_field(const char*& at, const char* end, char stop, std::uintptr_t& value) {
    value = 0;
    const char* begin = at;
    while (at < end && *at != stop) {
        const char c = *at;
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else return false;
        value = value * 16 + digit;
        ++at;
    }
    if (at == begin || at == end) return false;
    ++at;  // the stop character
    return true;
}

// Skips `fields` space-separated fields and the spaces after them.
bool skip_fields(const char*& at, const char* end, int fields) {
    for (int i = 0; i < fields; ++i) {
        while (at < end && *at != ' ') ++at;
        // Reaching the end inside the last field is a line with no path, so the path is left
        // empty; reaching it earlier is a short line.
        if (at == end) return i == fields - 1;
        while (at < end && *at == ' ') ++at;
    }
    return true;
}

// The state of the walk through the map: the current run of mappings of one
// file, which makes the sections of a module.
struct module_run {
    char path[sizeof(module_place::path)] = {};
    std::size_t path_length = 0;
    std::uintptr_t base = 0;
    unsigned sections = 0;

    void take(const map_line& line) {
        // A run continues only for the same non-empty path. An unnamed mapping between two
        // mappings of one file ends the run, so the next mapping of that file starts a new base.
        const bool same = line.path_length == path_length &&
                          std::memcmp(line.path, path, path_length) == 0 && path_length > 0;
        if (!same) {
            // A path longer than the buffer is cut to fit with its terminator.
            path_length = line.path_length < sizeof(path) - 1 ? line.path_length : sizeof(path) - 1;
            std::memcpy(path, line.path, path_length);
            path[path_length] = '\0';
            base = line.start;
            sections = 0;
        }
        // Sections are numbered from 1.
        ++sections;
    }
};

void place_addresses(const map_line& line, const module_run& run,
                     const std::uintptr_t* addresses, std::size_t count, module_place* places) {
    // Addresses in unnamed mappings stay unplaced.
    if (run.path_length == 0) return;
    for (std::size_t i = 0; i < count; ++i) {
        if (addresses[i] < line.start || addresses[i] >= line.end) continue;
        places[i].base = run.base;
        places[i].section = run.sections;
        // The offset is from this line's start, not from the module base.
        places[i].section_offset = addresses[i] - line.start;
        std::memcpy(places[i].path, run.path, run.path_length + 1);
    }
}

}  // namespace

// Example: "55d0a000-55d0b000 r-xp 00001000 08:01 1234 /usr/bin/prog" gives start 0x55d0a000, end
// 0x55d0b000 and path "/usr/bin/prog".
bool parse_map_line(const char* line, std::size_t length, map_line& out) {
    const char* at = line;
    const char* end = line + length;
    if (!hex_field(at, end, '-', out.start) || !hex_field(at, end, ' ', out.end)) return false;
    // permissions, offset, device, inode; then the path, if any
    if (!skip_fields(at, end, 4)) return false;
    out.path = at;
    out.path_length = static_cast<std::size_t>(end - at);
    // An empty or reversed range is rejected.
    return out.start < out.end;
}

bool locate_modules(const std::uintptr_t* addresses, std::size_t count, module_place* places) {
    // Cleared first, so an address in no named mapping reads as a default place.
    for (std::size_t i = 0; i < count; ++i) places[i] = module_place{};
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    std::size_t held = 0;
    module_run run;
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer + held, sizeof(buffer) - held);
        if (got < 0 && errno == EINTR) continue;
        // A read error returns false, but the places found so far are kept.
        if (got < 0) ok = false;
        if (got <= 0) break;
        held += static_cast<std::size_t>(got);
        std::size_t used = 0;
        for (;;) {
            const void* newline = std::memchr(buffer + used, '\n', held - used);
            if (newline == nullptr) break;
            const std::size_t line_end = static_cast<std::size_t>(static_cast<const char*>(newline) - buffer);
            map_line line;
            if (parse_map_line(buffer + used, line_end - used, line)) {
                run.take(line);
                place_addresses(line, run, addresses, count, places);
            }
            used = line_end + 1;
        }
        // A full buffer with no newline is emptied so reading can go on; the rest of that line is
        // then read as a line of its own.
        if (used == 0 && held == sizeof(buffer)) used = held;  // a line longer than the buffer
        // Moves the unfinished line to the front so the next read completes it.
        std::memmove(buffer, buffer + used, held - used);
        held -= used;
    }
    ::close(fd);
    return ok;
}

}  // namespace mirn::crash
