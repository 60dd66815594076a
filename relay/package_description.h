#pragma once
// The description at the head of a plugin package file: "key=value" lines
// separated by line feeds, ended by the file's first zero byte (the payload
// follows it). Pure: no files.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/string_map_packet.h"

namespace relay {

// The bytes of a description the relay reads at most.
constexpr std::size_t max_package_description = 64 * 1024;

// The description at the head of `file_head`, or nothing when `file_head`
// has no zero byte (no package, or a description above the bound). Lines
// that are empty after trimming are skipped; keys and values are trimmed of
// blanks, tabs, carriage returns and line feeds; of two equal keys the last
// counts. A line without "=" or with an empty key throws
// std::invalid_argument naming the line.
std::optional<mirn::string_map> parse_package_description(std::string_view file_head);

}  // namespace relay
