#pragma once
// A short, honest description of this system for a supporter: the OS
// release, the kernel, the processor and its count, the memory and the
// display server variables. Only what is read here is shown and sent.

#include <cstdint>
#include <optional>
#include <string>

namespace system_info {

// The description, one "Label: value" line each.
std::string describe_system();

// Parsers of the files it reads (their texts as given):
// /etc/os-release: PRETTY_NAME, else NAME and VERSION; "" when neither.
std::string os_release_name(const std::string& os_release);
// /proc/cpuinfo: the first "model name" (or "Hardware"/"cpu model"); "".
std::string cpu_model(const std::string& cpuinfo);
// /proc/meminfo: MemTotal in KiB.
std::optional<std::uint64_t> memory_total_kib(const std::string& meminfo);

}  // namespace system_info
