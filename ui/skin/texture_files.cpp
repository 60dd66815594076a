/*
 * Loads a skin's bitmap file from disk. load resolves the path, reads the bytes with retries and
 * decodes them as BMP, and reports either the image or an errno-style number in texture_file.
 */
#include "ui/skin/texture_files.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/format.h"
#include "core/log.h"
#include "platform/sys/bmp_reader.h"
#include "platform/sys/data_file.h"
#include "ui/skin/file_bytes.h"
#include "ui/skin/skin_log.h"

namespace qor::ui {
namespace {

std::string texture_path(const std::string& base_folder, const std::string& file_name) {
    if (auto found = sys::find_data_file(base_folder, file_name)) return *found;
    if (auto found = sys::find_data_file("", file_name)) return *found;
    // When no data file is found, the joined path is still returned, so the read fails with that
    // path's own error and the log names it.
    return base_folder.empty() ? file_name : base_folder + "/" + file_name;
}

void log_failure(const std::string& path, int error_number, const std::string& reason) {
    mirn::log(skin_log, "failed to loading texture " + path + " " + std::to_string(error_number) +
                            " (" + reason + ")");
}

}  // namespace

texture_file disk_texture_files::load(const std::string& base_folder,
                                      const std::string& file_name) {
    const std::string path = texture_path(base_folder, file_name);
    mirn::log(skin_log, (mirn::format("loading texture %1%") % path).str());
    texture_file result;
    // Only read failures are retried, each keeping its errno. After the last failed attempt the
    // loop ends without sleeping and returns no image.
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        file_read file = read_file_bytes(path, max_file_bytes);
        if (!file.ok()) {
            result.error_number = file.error_number;
            log_failure(path, file.error_number, std::strerror(file.error_number));
            if (attempt < attempts) {
                std::this_thread::sleep_for(std::chrono::milliseconds(retry_delay_ms));
            }
            continue;
        }
        sys::bmp_decode_result decoded = sys::decode_bmp(file.bytes);
        if (!decoded.ok()) {
            // A decode failure is not retried and is reported as EINVAL with the decoder's reason.
            result.error_number = EINVAL;
            log_failure(path, EINVAL, decoded.error);
            return result;
        }
        result.image = std::move(decoded.image);
        // The error is reset because an earlier failed attempt may have set it.
        result.error_number = 0;
        return result;
    }
    return result;
}

}  // namespace qor::ui
