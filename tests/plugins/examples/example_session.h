#pragma once
// Two sides of a session with the example plugins, each a process of its
// own running the real plugin host (plugin_side_main.cpp) in a folder of its
// own, joined back to back over loopback: the first listens, the second
// connects. The test drives them through their standard input and reads
// what their hosts said from their standard output.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/program_process.h"

namespace example_test {

namespace fs = std::filesystem;

class side_process {
public:
    // Starts the helper in `folder` (created) with `arguments`.
    side_process(const fs::path& folder, const std::vector<std::string>& arguments);

    // Waits until standard output holds `text` (false after a minute).
    bool wait_for(const std::string& text) const;
    std::string output() const { return process_.standard_output(); }
    // The lines of standard output that begin with `prefix`, without it.
    std::vector<std::string> lines(const std::string& prefix) const;
    void type(const std::string& line) { process_.type_line(line); }
    // The port of a listening side.
    int port() const;
    // Ends it as a person would ("quit"); returns the wait status.
    int quit();
    // Kills it as a crash would.
    void kill();
    qor_test::program_process& process() { return process_; }

private:
    qor_test::program_process process_;
};

// A scratch folder of the test, removed afterwards.
class test_folder {
public:
    test_folder();
    ~test_folder();
    test_folder(const test_folder&) = delete;
    test_folder& operator=(const test_folder&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Starts the listening side, then the connecting one; both are "ready".
struct side_pair {
    side_pair(const fs::path& root, std::vector<std::string> first, std::vector<std::string> second);
    // Starts a new second side, after the first got "new-session".
    void restart_second(const fs::path& folder, std::vector<std::string> arguments);

    std::unique_ptr<side_process> first;
    std::unique_ptr<side_process> second;
};

// The built example plugin library of `name`.
std::string plugin_library(const std::string& name);

// Whole-file helpers.
std::string read_bytes(const fs::path& path);
void write_bytes(const fs::path& path, const std::string& bytes);
// `size` bytes that do not repeat in any short period.
std::string random_bytes(std::size_t size, unsigned seed);
std::string sha256_hex(const std::string& bytes);
// Every entry below `folder` (relative paths, sorted), links not followed.
std::vector<std::string> tree(const fs::path& folder);

}  // namespace example_test
