#include "platform/sys/settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

namespace mirn::sys {
namespace {

std::system_error io_error(int error, const std::string& what) {
    return std::system_error(error, std::generic_category(), what);
}

// Owns one file descriptor.
class descriptor {
public:
    explicit descriptor(int fd) : fd_(fd) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the result (close can report a failed write-back).
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

// An exclusive flock on the lock file, held for the object's life.
class exclusive_lock {
public:
    explicit exclusive_lock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_.get() < 0) throw io_error(errno, "cannot open the settings lock file " + path);
        while (::flock(fd_.get(), LOCK_EX) != 0) {
            if (errno != EINTR) throw io_error(errno, "cannot lock " + path);
        }
    }

private:
    descriptor fd_;  // closing it releases the lock
};

// Creates `folder` and its missing parents with mode 0700.
void make_folders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            throw io_error(errno, "cannot create the settings folder " + part);
        }
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) throw io_error(errno, "cannot reach " + folder);
    if (!S_ISDIR(info.st_mode)) {
        throw io_error(ENOTDIR, "cannot use " + folder + " as settings folder");
    }
}

// The whole file; a missing file is reported as such, not as an error.
struct file_bytes {
    bool exists = false;
    bool too_large = false;
    std::string bytes;
};

file_bytes read_file(const std::string& path) {
    file_bytes result;
    descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return result;
        throw io_error(errno, "cannot open the settings file " + path);
    }
    result.exists = true;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw io_error(errno, "cannot read the settings file " + path);
        if (got == 0) return result;
        if (result.bytes.size() + static_cast<std::size_t>(got) > settings_file::max_file_bytes) {
            result.too_large = true;
            result.bytes.clear();
            return result;
        }
        result.bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

void write_all(int fd, const std::string& text, const std::string& path) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throw io_error(errno, "cannot write " + path);
        done += static_cast<std::size_t>(put);
    }
}

// Flushes the folder's entry list so that a rename survives a crash; file
// systems that cannot sync a folder are not an error.
void sync_folder(const std::string& folder) {
    descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

// Replaces `path` by a file holding `text`: temporary file, fsync, rename.
void replace_file(const std::string& folder, const std::string& path, const std::string& text) {
    std::string temp = path + ".tmp.XXXXXX";
    descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));  // created with mode 0600
    if (fd.get() < 0) throw io_error(errno, "cannot create a temporary file in " + folder);
    try {
        if (::fchmod(fd.get(), 0600) != 0) throw io_error(errno, "cannot set the mode of " + temp);
        write_all(fd.get(), text, temp);
        if (::fsync(fd.get()) != 0) throw io_error(errno, "cannot flush " + temp);
        if (fd.close() != 0) throw io_error(errno, "cannot close " + temp);
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            throw io_error(errno, "cannot rename " + temp + " to " + path);
        }
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    sync_folder(folder);
}

std::string utc_time_text() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    char text[32];
    if (!gmtime_r(&now, &utc) || std::strftime(text, sizeof text, "%Y%m%d-%H%M%SZ", &utc) == 0) {
        return std::to_string(now);
    }
    return text;
}

parsed_settings parse_file(const file_bytes& file) {
    if (!file.too_large) return parse_settings(file.bytes);
    parsed_settings whole_file_damaged;
    whole_file_damaged.problems.push_back(
        {0, "the file is larger than " + std::to_string(settings_file::max_file_bytes) + " bytes"});
    return whole_file_damaged;
}

}  // namespace

settings_file::settings_file(std::string folder)
    : folder_(std::move(folder)),
      path_(folder_ + "/settings"),
      lock_path_(folder_ + "/settings.lock") {}

parsed_settings settings_file::read_parsed() const { return parse_file(read_file(path_)); }

// Keeps the damaged file's bytes under a new name: a hard link where the file
// system allows it, so the data file itself stays readable until it is
// rewritten; otherwise the file is renamed aside (never over an earlier copy).
settings_damage settings_file::keep_aside(std::vector<settings_problem> problems) const {
    const std::string base = path_ + ".damaged-" + utc_time_text();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (::link(path_.c_str(), name.c_str()) == 0) {
            return {std::move(name), std::move(problems), ""};
        }
        if (errno == EEXIST) continue;
        struct stat existing {};
        if (::lstat(name.c_str(), &existing) == 0) continue;
        if (::rename(path_.c_str(), name.c_str()) == 0) {
            return {std::move(name), std::move(problems), ""};
        }
        throw io_error(errno, "cannot keep the damaged " + path_ + " as " + name);
    }
    throw io_error(EEXIST, "cannot keep the damaged " + path_ + ": every name like " + base +
                               " is taken");
}

settings_snapshot settings_file::load() const {
    parsed_settings parsed = read_parsed();
    if (parsed.problems.empty()) return {std::move(parsed.tree), std::nullopt};
    // Damaged as read without the lock: repair under the lock, where no
    // writer can be replacing the file meanwhile.
    try {
        return update([](settings_tree&) {});
    } catch (const std::system_error& e) {
        return {std::move(parsed.tree), settings_damage{"", std::move(parsed.problems), e.what()}};
    }
}

settings_snapshot settings_file::update(const std::function<void(settings_tree&)>& change) const {
    make_folders(folder_);
    exclusive_lock lock(lock_path_);
    parsed_settings parsed = read_parsed();
    settings_snapshot result{std::move(parsed.tree), std::nullopt};
    if (!parsed.problems.empty()) result.damage = keep_aside(std::move(parsed.problems));
    const settings_tree before = result.tree;
    change(result.tree);
    if (result.damage || result.tree != before) {
        replace_file(folder_, path_, serialise_settings(result.tree));
    }
    return result;
}

}  // namespace mirn::sys
