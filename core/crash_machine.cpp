/*
 * Fills machine_facts once, before any crash, from /proc/self/exe, sysconf, uname and the local
 * time zone. At crash time it reads /proc/meminfo, /proc/self/status and the address-space limit
 * with open and read only, and writes the memory lines. All text is parsed by hand with pointer
 * walks over fixed buffers.
 */
#include "core/crash_machine.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/crash_text.h"

namespace mirn::crash {
namespace {

// The leading decimal number of `text`, and where it ends.
int leading_number(const char*& text) {
    // Moves `text` past the digits; with no digit it returns 0 and leaves `text` in place. For
    // release "6.1.0-21-amd64" the three calls in prepare give 6, 1 and 0, the last stopping at
    // "-".
    int value = 0;
    while (*text >= '0' && *text <= '9') value = value * 10 + (*text++ - '0');
    return value;
}

void copy_text(char* to, std::size_t size, const char* from) {
    // Appends after whatever `to` already holds, so `to` must be terminated; the zero-initialised
    // arrays make the first append start at 0. Anything beyond size - 1 characters is dropped.
    std::size_t length = std::strlen(to);
    while (*from != '\0' && length + 1 < size) to[length++] = *from++;
    to[length] = '\0';
}

// Reads a small /proc file into `buffer` (terminated); false when it cannot.
bool read_small_file(const char* path, char* buffer, std::size_t size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t held = 0;
    // Reads at most size - 1 bytes so the terminator always fits; a longer file is cut there.
    while (held + 1 < size) {
        const ssize_t got = ::read(fd, buffer + held, size - 1 - held);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        held += static_cast<std::size_t>(got);
    }
    buffer[held] = '\0';
    ::close(fd);
    // An empty file counts as unreadable.
    return held > 0;
}

// x86-64 user space ends at 128 TiB; other machines are given the same.
constexpr std::uint64_t user_address_space = std::uint64_t{1} << 47;

}  // namespace

void machine_facts::prepare() {
    const ssize_t length = ::readlink("/proc/self/exe", program_path, sizeof(program_path) - 1);
    // readlink does not terminate its result and returns -1 on failure; both cases end up
    // terminated, with failure giving "".
    program_path[length > 0 ? length : 0] = '\0';
    processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    utsname names{};
    if (::uname(&names) == 0) {
        const char* machine = names.machine;
        // "x86_64" gives 8664. Any "i?86", such as "i386" or "i686", gives 586.
        processor_type = std::strcmp(machine, "x86_64") == 0 ? 8664
                         : (machine[0] == 'i' && std::strcmp(machine + 2, "86") == 0) ? 586
                                                                                       : 0;
        copy_text(system_name, sizeof(system_name), names.sysname);
        const char* release = names.release;
        version_major = leading_number(release);
        // Steps over exactly one dot between the numbers.
        if (*release == '.') ++release;
        version_minor = leading_number(release);
        if (*release == '.') ++release;
        build_number = leading_number(release);
        // Builds "release version machine" by successive appends.
        copy_text(system_text, sizeof(system_text), names.release);
        copy_text(system_text, sizeof(system_text), " ");
        copy_text(system_text, sizeof(system_text), names.version);
        copy_text(system_text, sizeof(system_text), " ");
        copy_text(system_text, sizeof(system_text), names.machine);
    }
    // tzset is called first because localtime_r need not read the time zone settings itself.
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // tm_gmtoff is the offset at preparation; a later daylight-saving change is not reflected.
    if (localtime_r(&now, &local) != nullptr) utc_offset = local.tm_gmtoff;
}

std::int64_t proc_value(const char* text, const char* key) {
    const std::size_t key_length = std::strlen(key);
    for (const char* line = text; *line != '\0';) {
        // The key matches as a prefix at the start of a line, so the trailing colon keeps
        // "MemTotal:" from matching a longer name.
        if (std::strncmp(line, key, key_length) == 0) {
            const char* at = line + key_length;
            while (*at == ' ' || *at == '\t') ++at;
            // A key followed by something other than a number is treated as absent.
            if (*at < '0' || *at > '9') return -1;
            std::int64_t value = 0;
            while (*at >= '0' && *at <= '9') value = value * 10 + (*at++ - '0');
            return value;
        }
        const char* next = std::strchr(line, '\n');
        if (next == nullptr) break;
        line = next + 1;
    }
    return -1;
}

void write_memory_lines(report_text& out) {
    char text[4096];
    std::int64_t total_kb = -1;
    std::int64_t available_kb = -1;
    // The 4096-byte buffer cuts longer files, so a key past the first 4095 bytes reads as absent.
    if (read_small_file("/proc/meminfo", text, sizeof(text))) {
        total_kb = proc_value(text, "MemTotal:");
        available_kb = proc_value(text, "MemAvailable:");
    }
    std::int64_t used_virtual_kb = -1;
    if (read_small_file("/proc/self/status", text, sizeof(text))) {
        used_virtual_kb = proc_value(text, "VmSize:");
    }
    // The usable address space is the lesser of 2^47 and the soft RLIMIT_AS limit.
    std::uint64_t virtual_total = user_address_space;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < virtual_total) {
        virtual_total = limit.rlim_cur;
    }
    const std::int64_t total = total_kb < 0 ? 0 : total_kb * 1024;
    const std::int64_t available = available_kb < 0 ? 0 : available_kb * 1024;
    // Example: 16 GiB total and 4 GiB available give 100 - 25 = 75. Missing figures read as 0, and
    // a total of 0 gives a load of 0.
    const std::int64_t load = total > 0 ? 100 - available * 100 / total : 0;
    const std::uint64_t used_virtual =
        used_virtual_kb < 0 ? 0 : static_cast<std::uint64_t>(used_virtual_kb) * 1024;
    out.text("Current Memory Load: ").signed_decimal(load).text("%");
    out.text(" Total Physical Memory: ").signed_decimal(total);
    out.text(" bytes Available Physical Memory: ").signed_decimal(available);
    out.text(" bytes\nTotal Virtual Memory: ").decimal(virtual_total);
    // Clamped at 0 when VmSize exceeds the limit.
    out.text(" bytes Available Virtual Memory: ")
        .decimal(virtual_total > used_virtual ? virtual_total - used_virtual : 0);
    out.text(" bytes\n");
}

}  // namespace mirn::crash
