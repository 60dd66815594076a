#pragma once
// Helpers of the application tests: a scratch folder that is also the
// current directory while it lives, and whole-file reads.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/core/util_test_support.h"

namespace qor_test {

class scratch_current_dir {
public:
    explicit scratch_current_dir(const std::string& label) : folder_(label) {
        std::filesystem::current_path(folder_.path());
    }
    ~scratch_current_dir() {
        std::error_code ignored;
        std::filesystem::current_path(saved_, ignored);
    }
    scratch_current_dir(const scratch_current_dir&) = delete;
    scratch_current_dir& operator=(const scratch_current_dir&) = delete;

    std::string path() const { return folder_.path().string(); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path saved_ = std::filesystem::current_path();
    scratch_directory folder_;  // destroyed after the current directory is restored
};

inline std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qor_test
