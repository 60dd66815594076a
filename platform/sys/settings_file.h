#pragma once
// The per-user settings file of one folder and its load/modify/store cycle.
//
// The file ("settings") is only ever replaced whole: a new version is written
// to a temporary file in the same folder (mode 0600), flushed to disk and
// renamed over the old one, so a reader never sees a half-written file.
// Writers take an exclusive flock on "settings.lock" beside it (not on the
// data file, which rename replaces) for the whole read-change-write cycle, so
// changes of concurrent processes never overwrite each other.
//
// A damaged file is never dropped: its bytes are kept beside it as
// "settings.damaged-<UTC time>", and the file is rewritten with the entries
// that could still be read. The caller gets the problems and the copy's name
// to report.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/settings_format.h"

namespace mirn::sys {

struct settings_damage {
    std::string kept_as;                     // the copy of the damaged file, or empty
    std::vector<settings_problem> problems;  // what was wrong, by line
    std::string keep_error;  // why no copy could be made (the file then stays as it is)
};

struct settings_snapshot {
    settings_tree tree;
    std::optional<settings_damage> damage;  // set when a damaged file was found and kept aside
};

class settings_file {
public:
    // A file larger than this is taken as damaged as a whole.
    static constexpr std::size_t max_file_bytes = 64u << 20;

    // `folder` is created (mode 0700, with missing parents) on the first store.
    explicit settings_file(std::string folder);

    const std::string& folder() const { return folder_; }
    const std::string& path() const { return path_; }

    // The current contents; a missing file reads as empty. A damaged file
    // still yields its valid entries, also when it cannot be repaired. Throws
    // std::system_error naming the file when it cannot be read.
    settings_snapshot load() const;

    // Applies `change` to the current contents under the lock and stores the
    // result when it differs (or when the file had to be repaired). Returns
    // the contents as stored. Throws std::system_error when the folder, the
    // lock or the file cannot be written; the old file then stays as it was.
    settings_snapshot update(const std::function<void(settings_tree&)>& change) const;

private:
    parsed_settings read_parsed() const;
    settings_damage keep_aside(std::vector<settings_problem> problems) const;

    std::string folder_;
    std::string path_;
    std::string lock_path_;
};

}  // namespace mirn::sys
