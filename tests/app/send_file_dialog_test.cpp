// What the file chooser of the file-transfer button accepts: a path that
// names a file or folder ("~" standing for the home folder), and for
// anything else the reason it shows.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/send_file_dialog.h"

namespace {

namespace fs = std::filesystem;

TEST(SendFileChoice, AcceptsWhatExistsAndSaysWhyNotOtherwise) {
    const fs::path folder = fs::temp_directory_path() / ("qor-send-choice-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "report.txt") << "report";
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    struct choice_case {
        std::string path;
        std::string reason;  // empty: accepted
    };
    const choice_case cases[] = {
        {(folder / "report.txt").string(), ""},
        {folder.string(), ""},
        {"~", ""},
        {"", "Type the path of a file or folder."},
        {(folder / "missing.txt").string(), "There is no file or folder " + (folder / "missing.txt").string() + "."},
        {"~/qor-surely-not-here", "There is no file or folder ~/qor-surely-not-here."},
    };
    for (const choice_case& c : cases) EXPECT_EQ(qor::unsendable_reason(c.path), c.reason) << c.path;
    fs::remove_all(folder);
}

}  // namespace
