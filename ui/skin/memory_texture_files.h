#pragma once
// Bitmap files held in memory by file name, for skins put together without
// a folder (the skin file fuzz target and tests). Each file is decoded by
// the BMP reader on every load, as a file on disk would be.

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/sys/bmp_reader.h"
#include "ui/skin/texture_files.h"

namespace qor::ui {

class memory_texture_files : public texture_files {
public:
    void add(std::string file_name, std::vector<std::uint8_t> bytes) {
        files_[std::move(file_name)] = std::move(bytes);
    }

    texture_file load(const std::string&, const std::string& file_name) override {
        const auto it = files_.find(file_name);
        if (it == files_.end()) return {std::nullopt, ENOENT};
        sys::bmp_decode_result decoded = sys::decode_bmp(it->second);
        if (!decoded.ok()) return {std::nullopt, EINVAL};
        return {std::move(decoded.image), 0};
    }

private:
    std::map<std::string, std::vector<std::uint8_t>> files_;
};

}  // namespace qor::ui
