#pragma once
// A file being received: "NAME.part" with its state file "NAME.part.state"
// beside it in the file's folder. The state file is written before the first
// byte, and the partial file only grows, so whenever the program ends (even
// killed) the pair describes a true beginning of the sender's file, which a
// later offer of the same file (name, size and content id) continues.

#include <cstdint>
#include <optional>
#include <string>

#include "plugins/examples/file_transfer/download_folder.h"
#include "plugins/examples/file_transfer/partial_state.h"

namespace file_transfer {

class sha256;

class partial_file {
public:
    // Continues the partial file of `state` when its state file says so, else
    // starts a new one (a stale pair of another file is replaced). Nothing
    // (with `error`) when a file that is not ours is in the way or the files
    // cannot be made.
    static std::optional<partial_file> open(file_place place, const partial_state& state,
                                            std::string& error);

    // The bytes held: where the sender continues.
    std::uint64_t size() const { return size_; }
    bool resumed() const { return resumed_; }
    const std::string& shown() const { return place_.shown; }

    // Feeds the bytes already held to `hash`; false (with `error`) when they
    // cannot be read.
    bool hash_held(sha256& hash, std::string& error) const;
    // Appends; false (with `error`) when the disk refuses.
    bool append(const char* data, std::size_t size, std::string& error);
    // Renames the partial file to its name (or "NAME (2)" ... when that is
    // taken) and removes the state file; returns the path given, or nothing
    // (with `error`).
    std::optional<std::string> complete(std::string& error);
    // Removes both files.
    void discard();

private:
    partial_file(file_place place, qorglint_examples::unique_fd file, std::uint64_t size,
                 bool resumed);

    file_place place_;
    qorglint_examples::unique_fd file_;
    std::uint64_t size_;
    bool resumed_;
};

}  // namespace file_transfer
