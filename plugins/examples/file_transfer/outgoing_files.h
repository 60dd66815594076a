#pragma once
// What "send PATH" sends: the file, or every regular file below the folder
// (links are not followed, other kinds of files are skipped), each with the
// relative name the receiver files it under: the file's name, or the
// folder's name and the path below it.

#include <cstdint>
#include <string>
#include <vector>

namespace file_transfer {

struct outgoing_file {
    std::string path;  // where it is read
    std::string name;  // the relative, '/'-separated name the receiver gets
};

// The files of `path` in a stable order; empty (with `error`, and `skipped`
// listing what was left out) when there is nothing to send.
std::vector<outgoing_file> list_outgoing(const std::string& path, std::string& error,
                                         std::vector<std::string>& skipped);

// The content id of an open file: its device, inode, size and modification
// time, which change when the file is replaced or written.
std::string content_id(int fd, std::uint64_t& size, std::string& error);

}  // namespace file_transfer
