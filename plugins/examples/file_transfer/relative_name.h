#pragma once
// The names a peer gives files: relative, '/'-separated paths that must stay
// below the receiver's download folder.

#include <optional>
#include <string>
#include <vector>

namespace file_transfer {

// The name's folders and file name, in order; nothing (with `error` saying
// why) for an empty or absolute name, an empty, "." or ".." component, a
// control character (line breaks would spoil the state file, see
// partial_state.h), a component longer than 255 bytes, or more than 64 components.
std::optional<std::vector<std::string>> split_relative_name(const std::string& name,
                                                            std::string& error);

}  // namespace file_transfer
