#pragma once
// Reading a whole file of bounded size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor::ui {

struct file_read {
    std::vector<std::uint8_t> bytes;
    int error_number = 0;  // errno of the failed call; EFBIG when over the bound
    bool ok() const { return error_number == 0; }
};

file_read read_file_bytes(const std::string& path, std::size_t max_bytes);

}  // namespace qor::ui
