#pragma once
// Package files on disk: read whole with a size bound, and written so that
// no reader ever sees half a file.

#include <string>
#include <string_view>
#include <sys/types.h>

#include "plugins/package/lzma_header.h"

namespace qor {

// The largest package file read: the largest payload a package may unpack
// to, plus room for its description (LZMA never grows data by more).
constexpr std::size_t max_package_file_bytes = std::size_t{max_unpacked_bytes} + (1u << 20);

// Throws package_error: `what` + " '" + `path` + "': " + the reason of the
// errno value `error`.
[[noreturn]] void throw_file_failure(const std::string& what, const std::string& path, int error);

// Writes all of `bytes` to `fd`, retrying after interruptions; throws
// package_error naming `path`.
void write_all(int fd, std::string_view bytes, const std::string& path);

// The bytes of the regular file `path`. Throws package_error naming the
// path and the reason when it cannot be read, is not a regular file or is
// larger than `max_bytes`.
std::string read_whole_file(const std::string& path, std::size_t max_bytes = max_package_file_bytes);

// Writes `bytes` to a new temporary file in the folder of `path`, flushes it
// to disk and renames it to `path` (replacing an older file). On failure
// the temporary file is removed, `path` is left as it was, and
// package_error says what failed.
void write_file_atomically(const std::string& path, std::string_view bytes, mode_t mode);

}  // namespace qor
