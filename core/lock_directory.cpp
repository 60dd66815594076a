/*
 * Finds and holds a directory for exclusive use by locking a marker file in it: first base itself,
 * then freshly named siblings. A candidate whose lock fails is removed when this object may have
 * created it. The destructor releases the lock before removing the directory it created.
 */
#include "core/lock_directory.h"

#include <system_error>

#include "core/exception.h"
#include "core/location_error.h"
#include "core/paths.h"
#include "core/random.h"
#include "core/text.h"
#include "platform/sys/lock_file.h"

namespace mirn {
namespace {

constexpr const char* lock_file_name = "/writeacc.dat";

// Eight lower-case hex digits from the low bytes of four random values.
std::string random_suffix() {
    std::string bytes;
    // Only the low byte of each random value is kept, so four values give four bytes and eight hex
    // digits.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(random15() & 0xFF);
    return xstd::to_hex(bytes);
}

void create_quietly(const std::string& path) {
    try {
        create_directory(path);
    } catch (const exception&) {
    }
}

void remove_quietly(const std::string& path) {
    try {
        remove_directory(path);
    } catch (const exception&) {
    }
}

}  // namespace

lock_directory::lock_directory(std::string base, const std::string& name) {
    if (base.empty()) base = get_current_dir();
    std::string suffix;
    if (name.empty()) {
        create_quietly(base);
        // created_here_ is set even when base already existed; failures to create or remove are
        // swallowed.
        created_here_ = true;
    }
    int error = 0;
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        if (attempt > 0) {
            // The suffix is appended to base without a separator, giving base + name + "_" + eight
            // hex digits.
            suffix = name + "_" + random_suffix();
            create_quietly(base + suffix);
            created_here_ = true;
        }
        path_ = base + suffix;
        lock_ = sys::lock_file::acquire(path_ + lock_file_name, error);
        if (lock_) return;
        // Once set, created_here_ stays true for every later candidate; with a non-empty name the
        // first candidate, base itself, is never removed.
        if (created_here_) remove_quietly(path_);
    }
    MIRN_THROW_LOCATION_BECAUSE(
        "mirn::lock_directory::lock_directory",
        "cannot lock a directory for '" + base + "': no lock file could be created in " +
            std::to_string(max_attempts) + " directories; the last, '" + path_ +
            lock_file_name + "': " + std::generic_category().message(error));
}

lock_directory::~lock_directory() {
    lock_.reset();
    if (created_here_) remove_quietly(path_);
}

}  // namespace mirn
