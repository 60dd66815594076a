#pragma once
// Helpers of the utility tests: a scratch directory per test, and the check
// of the code 20005 failures of the file and directory helpers.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/exception.h"

namespace qor_test {

// A fresh, empty directory under the system's temporary folder, removed with
// everything in it afterwards.

class scratch_directory {
public:
    explicit scratch_directory(const std::string& label) {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("qor_" + label + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~scratch_directory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Runs `action` and returns the function name of the code 20005 exception it
// throws (which must carry a cause saying why), or "nothing thrown".
template <class Action>
std::string location_thrown(Action action) {
    try {
        action();
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20005);
        EXPECT_NE(e.inner(), nullptr);
        return e.where();
    }
    return "nothing thrown";
}

}  // namespace qor_test
