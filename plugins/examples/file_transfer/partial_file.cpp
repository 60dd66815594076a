/*
 * A received file is written to "LEAF.part", next to a "LEAF.part.state" file that describes the
 * transfer. open resumes the part when the stored state equals the new one; otherwise it starts
 * the part over. Writes go through pwrite at the held size, and hash_held rehashes what is already
 * on disk. complete renames the part to a free final name and removes the state file, while
 * discard removes both. Every open goes through the folder descriptor with O_NOFOLLOW, and the
 * file type is checked right after.
 */
#include "plugins/examples/file_transfer/partial_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "plugins/examples/common/user_folders.h"
#include "plugins/examples/file_transfer/sha256.h"

namespace file_transfer {
namespace {

using qorglint_examples::error_text;
using qorglint_examples::unique_fd;

constexpr const char* part_suffix = ".part";
constexpr const char* state_suffix = ".part.state";
constexpr const char* new_state_suffix = ".part.state.new";
// Names tried for a complete file whose name is taken: "NAME (2)" up to this.
constexpr int max_name_number = 99;
// Special files never block an open: the type is checked right after it.
constexpr int file_flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// What is in the way of a new partial file `name`: "" when nothing is.
std::string obstacle(int folder, const std::string& name) {
    struct stat info {};
    // Any fstatat failure is taken to mean nothing is there. AT_SYMLINK_NOFOLLOW lets a link be
    // reported as a link rather than as its target.
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {};
    if (S_ISLNK(info.st_mode)) return "\"" + name + "\" is a link";
    // Anything else found under the part name is refused rather than overwritten, since no state
    // file marks it as a partial download.
    return "\"" + name + "\" is in the way and is not a partial download";
}

std::optional<partial_state> read_state(int folder, const std::string& name) {
    unique_fd file(::openat(folder, name.c_str(), O_RDONLY | file_flags));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // Reading up to max_state_bytes + 1 bytes lets a file over the limit be told apart from one
    // exactly at it.
    std::string text(max_state_bytes + 1, '\0');
    std::size_t have = 0;
    while (have < text.size()) {
        const ssize_t n = ::read(file.get(), text.data() + have, text.size() - have);
        // EINTR retries. End of file or any other error stops reading, keeping what was read so
        // far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    text.resize(have);
    return parse_partial_state(text);
}

bool write_all(int file, const char* data, std::size_t size, std::uint64_t offset,
               std::string& error) {
    while (size > 0) {
        // pwrite at an explicit offset leaves the descriptor's position out of it, so where data
        // lands depends only on offset.
        const ssize_t n = ::pwrite(file, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is reported as ENOSPC.
            error = "cannot write: " + error_text(n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Writes the state file whole under a temporary name, then renames it, so
// that it is either the old or the new one.
bool write_state(int folder, const std::string& leaf, const partial_state& state,
                 std::string& error) {
    const std::string temporary = leaf + new_state_suffix;
    // O_TRUNC drops whatever an earlier failed attempt left in the temporary file.
    unique_fd file(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | file_flags, 0600));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "cannot write the state file " + temporary + ": " +
                (file ? std::string("not a regular file") : error_text(errno));
        return false;
    }
    const std::string text = format_partial_state(state);
    // The file is synced before the rename, so the state name is only moved onto contents already
    // written to disk.
    if (!write_all(file.get(), text.data(), text.size(), 0, error) || ::fsync(file.get()) != 0 ||
        ::renameat(folder, temporary.c_str(), folder, (leaf + state_suffix).c_str()) != 0) {
        // write_all sets its own error. fsync and renameat failures leave error empty, so they are
        // described here from errno.
        if (error.empty()) error = "cannot save the state file: " + error_text(errno);
        ::unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    return true;
}

// The descriptor when `file` is open on a regular file; else an error.
bool regular_file(const unique_fd& file, const std::string& name, std::string& error,
                  std::uint64_t* size) {
    struct stat info {};
    if (!file) {
        // With O_NOFOLLOW, opening a link fails with ELOOP.
        error = errno == ELOOP ? "\"" + name + "\" is a link"
                               : "cannot open \"" + name + "\": " + error_text(errno);
        return false;
    }
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "\"" + name + "\" is not a regular file";
        return false;
    }
    // size may be nullptr when only the type check is wanted.
    if (size) *size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

// "NAME (number).EXT" for "NAME.EXT".
std::string numbered(const std::string& leaf, int number) {
    const std::size_t dot = leaf.rfind('.');
    // A leading dot is no extension: ".bashrc" becomes ".bashrc (2)", while "a.tar.gz" becomes
    // "a.tar (2).gz".
    const bool has_extension = dot != std::string::npos && dot > 0;
    const std::string stem = has_extension ? leaf.substr(0, dot) : leaf;
    const std::string extension = has_extension ? leaf.substr(dot) : std::string();
    return stem + " (" + std::to_string(number) + ")" + extension;
}

}  // namespace

partial_file::partial_file(file_place place, unique_fd file, std::uint64_t size, bool resumed)
    : place_(std::move(place)), file_(std::move(file)), size_(size), resumed_(resumed) {}

std::optional<partial_file> partial_file::open(file_place place, const partial_state& state,
                                               std::string& error) {
    const int folder = place.folder.get();
    const std::string part = place.leaf + part_suffix;
    const std::string state_name = place.leaf + state_suffix;
    const std::optional<partial_state> held = read_state(folder, state_name);
    // Resuming needs the stored state to equal the new one exactly. Any difference falls through
    // to a fresh start, which rewrites the state.
    if (held && *held == state) {
        unique_fd file(::openat(folder, part.c_str(), O_RDWR | file_flags));
        // An open failure other than ENOENT, such as ELOOP for a link, is reported by regular_file
        // instead of starting over.
        if (file || errno != ENOENT) {
            std::uint64_t size = 0;
            if (!regular_file(file, part, error, &size)) return std::nullopt;
            // A part longer than the transfer is cut to state.size, so the held size is at most
            // state.size.
            if (size > state.size && ::ftruncate(file.get(), static_cast<off_t>(state.size)) != 0) {
                error = "cannot shorten \"" + part + "\": " + error_text(errno);
                return std::nullopt;
            }
            size = std::min(size, state.size);
            return partial_file(std::move(place), std::move(file), size, true);
        }
        // The state file without its partial file: start again.
    } else if (!held) {
        // The part name must be free only when no valid state file is found. With a differing
        // valid state, the part below is truncated instead.
        error = obstacle(folder, part);
        if (!error.empty()) return std::nullopt;
    }
    // The state is written before the part is created, so a part lying next to its matching state
    // file was started for that state.
    if (!write_state(folder, place.leaf, state, error)) return std::nullopt;
    unique_fd file(::openat(folder, part.c_str(), O_RDWR | O_CREAT | O_TRUNC | file_flags, 0644));
    if (!regular_file(file, part, error, nullptr)) return std::nullopt;
    return partial_file(std::move(place), std::move(file), 0, false);
}

bool partial_file::hash_held(sha256& hash, std::string& error) const {
    // The buffer holds 1 MiB. Reading stops at size_, not at end of file, so exactly the bytes
    // counted as held are hashed.
    std::vector<char> buffer(1u << 20);
    for (std::uint64_t at = 0; at < size_;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - at));
        const ssize_t n = ::pread(file_.get(), buffer.data(), want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A read of 0 before size_ means the file is shorter than held; it is reported as EIO.
            error = "cannot read the partial file: " + error_text(n < 0 ? errno : EIO);
            return false;
        }
        hash.update(buffer.data(), static_cast<std::size_t>(n));
        at += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool partial_file::append(const char* data, std::size_t size, std::string& error) {
    // Writing at size_, the end of what is held, makes a resumed part continue where it stopped.
    if (!write_all(file_.get(), data, size, size_, error)) return false;
    size_ += size;
    return true;
}

std::optional<std::string> partial_file::complete(std::string& error) {
    const int folder = place_.folder.get();
    const std::string part = place_.leaf + part_suffix;
    // The descriptor is closed before the part is renamed.
    file_.reset();
    // shown ends with the leaf, so cutting the leaf's length leaves the folder: "/d/QOR
    // Glint/a.txt" minus "a.txt" gives "/d/QOR Glint/".
    const std::string shown_folder = place_.shown.substr(0, place_.shown.size() - place_.leaf.size());
    for (int number = 1; number <= max_name_number; ++number) {
        const std::string name = number == 1 ? place_.leaf : numbered(place_.leaf, number);
        // RENAME_NOREPLACE fails with EEXIST instead of overwriting. The loop therefore tries
        // "a.txt", then "a (2).txt", and so on up to number 99.
        if (::renameat2(folder, part.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
            ::unlinkat(folder, (place_.leaf + state_suffix).c_str(), 0);
            return shown_folder + name;
        }
        if (errno != EEXIST) {
            error = "cannot rename \"" + part + "\": " + error_text(errno);
            return std::nullopt;
        }
    }
    // All 99 candidate names exist, so the part and its state file stay where they are.
    error = "every name from \"" + place_.leaf + "\" to \"" + numbered(place_.leaf, max_name_number) +
            "\" is taken";
    return std::nullopt;
}

void partial_file::discard() {
    // The file is closed, then both files are removed. Unlink errors are ignored, including for a
    // file already gone.
    file_.reset();
    ::unlinkat(place_.folder.get(), (place_.leaf + part_suffix).c_str(), 0);
    ::unlinkat(place_.folder.get(), (place_.leaf + state_suffix).c_str(), 0);
}

}  // namespace file_transfer
