/*
 * Checks which files are deleted at exit and how they are deleted. files_deleted_at_exit turns an
 * output name and a log name into a fixed, ordered list. delete_files runs in a scratch current
 * folder and returns one message per file it could not remove; a missing file does not count as a
 * failure.
 */
#include "app/exit_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/sys/file_hold.h"
#include "tests/app/app_test_support.h"

namespace {

TEST(ExitFiles, AreListedInOrderWithoutRepeats) {
    const struct {
        const char* output;
        const char* log;
        std::vector<std::string> expected;
    } cases[] = {
        {"code_file.qor", "logfile.log", {"code_file.qor", "gui_start.out", "logfile.log"}},
        {"out.txt", "logfile.log", {"code_file.qor", "gui_start.out", "out.txt", "logfile.log"}},
        {"", "gui_start.out", {"code_file.qor", "gui_start.out"}},
        {"/tmp/x/code.txt", "/var/log/q.log",
         {"code_file.qor", "gui_start.out", "/tmp/x/code.txt", "/var/log/q.log"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qor::files_deleted_at_exit(c.output, c.log), c.expected) << c.output;
    }
}

TEST(ExitFiles, DeletingSkipsMissingFilesAndReportsFailures) {
    qor_test::scratch_current_dir dir("exit_files");
    dir.write("code_file.qor", "123");
    std::filesystem::create_directory("busy");
    std::ofstream("busy/inside") << "x";  // a non-empty folder cannot be removed as a file
    const std::vector<std::string> failures =
        qor::delete_files({"code_file.qor", "missing.log", "busy"});
    EXPECT_FALSE(std::filesystem::exists("code_file.qor"));
    // Only the non-empty folder fails, since missing.log is skipped silently; the message must
    // start with the name followed by ": ".
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind("busy: ", 0), 0u) << failures[0];
}

TEST(ExitFiles, AFileAnotherProgramHoldsIsLeftToIt) {
    qor_test::scratch_current_dir dir("exit_files");
    dir.write("logfile.log", "the other program's log\n");
    {
        int error = 0;
        const auto other_program = sys::file_hold::take("logfile.log", error);
        ASSERT_NE(other_program, nullptr) << error;
        // While the hold lives, delete_files reports no failure but leaves the file in place.
        EXPECT_EQ(qor::delete_files({"logfile.log"}), std::vector<std::string>{});
        EXPECT_TRUE(std::filesystem::exists("logfile.log"));
    }
    // Released: the file is deleted.
    EXPECT_EQ(qor::delete_files({"logfile.log"}), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists("logfile.log"));
}

}  // namespace
