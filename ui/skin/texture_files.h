#pragma once
// Where the bitmap files that a skin file names come from.

#include <optional>
#include <string>

#include "platform/sys/bmp_image.h"

namespace qor::ui {

struct texture_file {
    std::optional<sys::bmp_image> image;  // none when it could not be loaded
    int error_number = 0;                 // why not: errno, or EINVAL for a broken file
};

class texture_files {
public:
    virtual ~texture_files() = default;
    // The picture of `file_name` for a skin file read from `base_folder`.
    virtual texture_file load(const std::string& base_folder, const std::string& file_name) = 0;
};

// Bitmap files on disk: looked for as base folder + "/" + file name, then as
// the file name alone ("\" read as "/", letter case ignored when the exact
// name is missing). Logs "loading texture PATH"; a file that cannot be read
// is tried up to `attempts` times, 10 ms apart, each failure logging
// "failed to loading texture PATH ERRNO (reason)"; a broken file is refused
// at once with its reason (EINVAL).
class disk_texture_files : public texture_files {
public:
    static constexpr int attempts = 10;
    static constexpr int retry_delay_ms = 10;
    // 16384 x 16384 pixels of 32 bits and headers.
    static constexpr std::size_t max_file_bytes = (std::size_t{1} << 30) + 4096;

    texture_file load(const std::string& base_folder, const std::string& file_name) override;
};

}  // namespace qor::ui
