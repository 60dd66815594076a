// "Log": the log file opens through xdg-open as a program of its own. The
// desktop's own viewer is replaced by a script named xdg-open early in PATH
// that writes down what it was asked to open.
#include "app/log_viewer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder that holds a fake xdg-open script, and that folder is
// put first in PATH. TearDown puts PATH back and removes the folder.
class LogViewer : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the array must be writable, and the
        // folder name is read back from it.
        char name[] = "/tmp/qor-log-viewer-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder_ = name;
        const fs::path script = folder_ / "xdg-open";
        // The script writes its first argument to opened.tmp and then renames that file to opened.
        // opened() therefore never reads a half-written file. printf '%s' adds no newline, so the
        // text equals the path exactly.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (folder_ / "opened.tmp").string()
                              << "\" && mv \"" << (folder_ / "opened.tmp").string() << "\" \""
                              << (folder_ / "opened").string() << "\"\n";
        fs::permissions(script, fs::perms::owner_all);
        // An unset PATH becomes an empty string, so the new PATH is still "folder:" plus the old
        // one.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (folder_.string() + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(folder_);
    }

    // What the viewer was asked to open, once it has run.
    std::string opened() const {
        // The viewer's process may write its file after open_log_viewer has returned, so this
        // polls every 50 ms for up to 30 seconds. On timeout, "(nothing)" makes the comparison
        // fail with a readable value.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            std::ifstream in(folder_ / "opened");
            if (in) {
                std::stringstream text;
                text << in.rdbuf();
                return text.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "(nothing)";
    }

    fs::path folder_;
    std::string old_path_;
};

TEST_F(LogViewer, TheLogOpensByItsFullNameAndWithoutALogNothingOpens) {
    std::string error;
    // With no log kept (false), the call fails before anything is started, so no opened file ever
    // appears.
    EXPECT_FALSE(qor::open_log_viewer("logfile.log", false, error));
    EXPECT_EQ(error, "the log cannot be shown: this program keeps no log");
    EXPECT_FALSE(fs::exists(folder_ / "opened"));

    error.clear();
    ASSERT_TRUE(qor::open_log_viewer("my log.log", true, error)) << error;
    // A relative name that contains a space reaches the viewer as one argument: the absolute path
    // under the current directory.
    EXPECT_EQ(opened(), (fs::current_path() / "my log.log").string());
}

TEST_F(LogViewer, AMissingViewerIsAnErrorThatSaysWhat) {
    ::setenv("PATH", folder_.string().c_str(), 1);
    fs::remove(folder_ / "xdg-open");
    std::string error;
    EXPECT_FALSE(qor::open_log_viewer("logfile.log", true, error));
    EXPECT_NE(error.find("the log viewer for "), std::string::npos) << error;
    EXPECT_NE(error.find("could not be started"), std::string::npos) << error;
}

}  // namespace
