/*
 * Builds a plain-text description of the machine, one line per topic: the operating system,
 * kernel, processor, memory and display variables. The values come from os-release, uname,
 * /proc/cpuinfo, /proc/meminfo, sysconf and the environment. Small parsers read "key=value" and
 * "key : value" lines. Anything that cannot be read or parsed becomes "unknown" rather than an
 * error.
 */
#include "plugins/examples/system_info/system_description.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace system_info {
namespace {

// The files read are small; more than this is not what they should be.
constexpr std::size_t max_file_bytes = 1u << 20;

std::string read_small_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::string text(max_file_bytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file that is missing or cannot be opened gives an empty string, because gcount is then 0;
    // a file longer than 1 MiB is cut at 1 MiB.
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// An os-release value: quotes removed, the escapes \" \\ \$ \` resolved.
std::string unquote(const std::string& value) {
    std::string text = trim(value);
    // Quotes are removed only when the first and last characters are the same quote.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
        text = text.substr(1, text.size() - 2);
    }
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash is dropped and the character after it is kept: `"a \"b\""` gives `a "b"`. A
        // trailing backslash is kept.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        plain += text[i];
    }
    return plain;
}

// The value of the first line "key=value" (or "key : value" with
// `separator` ':'), "" when none.
std::string value_of(const std::string& text, const std::string& key, char separator) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(separator);
        // The line is split at its first separator, so a value that itself holds the separator
        // stays whole; the key must match exactly once it is trimmed.
        if (at != std::string::npos && trim(line.substr(0, at)) == key) return trim(line.substr(at + 1));
    }
    return {};
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty is shown as "(not set)", just like one that is absent.
    return std::string(name) + "=" + (value && *value ? value : "(not set)");
}

std::string gib(std::uint64_t kib) {
    char text[32];
    // meminfo counts in KiB, so dividing by 1024 twice gives GiB: 16384000 gives "15.6 GiB".
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(kib) / (1024.0 * 1024.0));
    return text;
}

}  // namespace

std::string os_release_name(const std::string& os_release) {
    if (std::string pretty = unquote(value_of(os_release, "PRETTY_NAME", '=')); !pretty.empty()) {
        return pretty;
    }
    const std::string name = unquote(value_of(os_release, "NAME", '='));
    const std::string version = unquote(value_of(os_release, "VERSION", '='));
    // Trimming removes the leftover space when NAME or VERSION is missing.
    return trim(name + " " + version);
}

std::string cpu_model(const std::string& cpuinfo) {
    // Keys are tried in order, and the first non-empty value wins.
    for (const char* key : {"model name", "Hardware", "cpu model"}) {
        if (std::string model = value_of(cpuinfo, key, ':'); !model.empty()) return model;
    }
    return {};
}

std::optional<std::uint64_t> memory_total_kib(const std::string& meminfo) {
    const std::string value = value_of(meminfo, "MemTotal", ':');
    std::uint64_t kib = 0;
    // from_chars stops at the first non-digit, so "16384000 kB" yields 16384000; an empty or
    // non-numeric value leaves `end` at the start and gives nullopt.
    const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), kib);
    if (failure != std::errc() || end == value.data()) return std::nullopt;
    return kib;
}

std::string describe_system() {
    std::string os = os_release_name(read_small_file("/etc/os-release"));
    // The second os-release file is read only when the first yields no name, including when it
    // does not exist.
    if (os.empty()) os = os_release_name(read_small_file("/usr/lib/os-release"));
    utsname kernel{};
    const bool has_kernel = ::uname(&kernel) == 0;
    const std::string model = cpu_model(read_small_file("/proc/cpuinfo"));
    // sysconf returns -1 on failure, which the check `cpus > 0` shows as "unknown".
    const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    const std::optional<std::uint64_t> memory = memory_total_kib(read_small_file("/proc/meminfo"));

    std::string text = "Operating system: " + (os.empty() ? std::string("unknown") : os) + "\n";
    text += "Kernel: " + (has_kernel ? std::string(kernel.sysname) + " " + kernel.release + " " +
                                           kernel.machine
                                     : std::string("unknown")) + "\n";
    text += "Processor: " + (model.empty() ? std::string("unknown") : model) + ", " +
            (cpus > 0 ? std::to_string(cpus) : std::string("unknown")) + " logical CPUs\n";
    text += "Memory: " + (memory ? gib(*memory) : std::string("unknown")) + "\n";
    text += "Display: " + variable("XDG_SESSION_TYPE") + ", " + variable("WAYLAND_DISPLAY") + ", " +
            variable("DISPLAY") + ", " + variable("XDG_CURRENT_DESKTOP");
    return text;
}

}  // namespace system_info
