/*
 * Reads and writes the bundle format: 32-bit little-endian lengths and counts, each counted string
 * stored as its length followed by its bytes. bundle_reader moves through a string_view and throws
 * package_error as soon as a number or string would run past the end. read_bundle checks the root
 * as a plain name, checks each path with bundle_path_components, limits the file count against the
 * remaining bytes before it reserves space, and refuses trailing bytes. write_bundle performs no
 * name checks; it throws only when a length or count does not fit in 32 bits.
 */
#include "plugins/package/file_bundle.h"

#include <cstdint>
#include <limits>

#include "plugins/package/bundle_names.h"
#include "plugins/package/package_error.h"

namespace qor {
namespace {

// The smallest size of one file's entry: two empty lengths.
constexpr std::size_t min_file_entry = 8;

class bundle_reader {
public:
    explicit bundle_reader(std::string_view bytes) : rest_(bytes) {}

    std::uint32_t number(const char* what) {
        if (rest_.size() < 4) throw package_error(std::string("the bundle ends before ") + what);
        std::uint32_t value = 0;
        // Byte 0 is least significant: the bytes 2C 01 00 00 give 300.
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(rest_[i]);
        rest_.remove_prefix(4);
        return value;
    }

    std::string_view counted(const char* what) {
        const std::uint32_t length = number(what);
        if (length > rest_.size()) {
            throw package_error(std::string("the bundle announces ") + std::to_string(length) +
                                " bytes for " + what + " but only " + std::to_string(rest_.size()) +
                                " remain");
        }
        // The view points into the input, so the returned text lives only as long as the bytes
        // passed to read_bundle.
        const std::string_view text = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return text;
    }

    std::size_t remaining() const { return rest_.size(); }

private:
    std::string_view rest_;
};

void push_number(std::string& out, std::size_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        throw package_error("a bundle length is above 32 bits");
    }
    // The shift takes bytes from least to most significant, matching number() in bundle_reader.
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

void push_counted(std::string& out, std::string_view text) {
    push_number(out, text.size());
    out += text;
}

}  // namespace

file_bundle read_bundle(std::string_view bytes) {
    bundle_reader reader(bytes);
    file_bundle bundle;
    bundle.root = reader.counted("the root name");
    check_plain_name(bundle.root, "the bundle's root name");
    const std::uint32_t count = reader.number("the file count");
    // Each file needs at least 8 bytes. Example: 20 remaining bytes allow at most 2 files, so an
    // announced count of 3 throws before anything is reserved.
    if (count > reader.remaining() / min_file_entry) {
        throw package_error("the bundle announces " + std::to_string(count) + " files in " +
                            std::to_string(reader.remaining()) + " bytes");
    }
    bundle.files.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        bundle_file file;
        file.path = reader.counted("a file path");
        // Called only to throw on an unsafe path; its components are discarded and file.path keeps
        // the raw text.
        bundle_path_components(file.path);
        file.content = reader.counted("a file's content");
        bundle.files.push_back(std::move(file));
    }
    // Every byte must belong to a file; even one extra byte makes the whole bundle fail.
    if (reader.remaining() != 0) {
        throw package_error("the bundle has " + std::to_string(reader.remaining()) +
                            " bytes after its last file");
    }
    return bundle;
}

std::string write_bundle(const file_bundle& bundle) {
    std::string out;
    push_counted(out, bundle.root);
    push_number(out, bundle.files.size());
    for (const bundle_file& file : bundle.files) {
        push_counted(out, file.path);
        push_counted(out, file.content);
    }
    return out;
}

}  // namespace qor
