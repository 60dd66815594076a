/*
 * Wraps a C stdio FILE opened in binary mode chosen from the mode number. Every write and close
 * checks the throw_on_error flag: with it set, failures throw located errors, and without it they
 * are ignored. The destructor closes through the same path and swallows what it throws.
 */
#include "core/xfile.h"

#include <cerrno>
#include <system_error>

#include "core/location_error.h"

namespace mirn {
namespace {

const char* fopen_mode(int mode) {
    switch (mode) {
    case xfile::mode_read: return "rb";
    case xfile::mode_write: return "wb";
    case xfile::mode_append: return "ab";
    // For an unknown mode no fopen is attempted and file_ stays null.
    default: return nullptr;
    }
}

}  // namespace

xfile::xfile(std::string name, int mode, bool throw_on_error)
    : throw_on_error_(throw_on_error), name_(std::move(name)), mode_(mode) {
    if (const char* open_mode = fopen_mode(mode)) file_ = std::fopen(name_.c_str(), open_mode);
    // The constructor throws a bare int instead of the located error the other members use.
    if (!file_ && throw_on_error_) throw 1;
}

xfile::~xfile() {
    try {
        close();
    } catch (...) {
    }
}

void xfile::write(const void* bytes, std::size_t count) {
    if (!file_) {
        if (throw_on_error_) {
            MIRN_THROW_LOCATION_BECAUSE("mirn::xfile::write", "'" + name_ + "' is not open");
        }
        return;
    }
    // errno is cleared first because fwrite need not set it; a short write with errno still 0 is
    // reported as "short write".
    errno = 0;
    const std::size_t written = std::fwrite(bytes, 1, count, file_);
    // Without throw_on_error a partial write goes unreported.
    if (written != count && throw_on_error_) {
        const int error = errno;
        MIRN_THROW_LOCATION_BECAUSE(
            "mirn::xfile::write",
            "'" + name_ + "': wrote " + std::to_string(written) + " of " + std::to_string(count) +
                " bytes: " + (error ? std::generic_category().message(error) : "short write"));
    }
}

void xfile::write(const std::string& bytes) { write(bytes.data(), bytes.size()); }

void xfile::write_line(const std::string& line) {
    write(line);
    // The line and its "\r\n" are two separate writes, so a failure can leave the line without its
    // end.
    write("\r\n", 2);
}

void xfile::close() {
    if (!file_) return;
    std::FILE* file = file_;
    // file_ is cleared before fclose, so even when close throws the object holds no stale pointer
    // and a later close or the destructor does nothing.
    file_ = nullptr;
    if (std::fclose(file) != 0 && throw_on_error_) {
        MIRN_THROW_LOCATION_BECAUSE("mirn::xfile::close",
                                    "'" + name_ + "': " + std::generic_category().message(errno));
    }
}

}  // namespace mirn
