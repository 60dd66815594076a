/*
 * Tests sys::lock_file::acquire, which returns a handle holding the lock on a file, or null with
 * the errno value stored in `error`; ending the handle deletes the file.
 */
#include "platform/sys/lock_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "util_test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(LockFileTest, HeldFileCannotBeLockedAgainAndIsRemovedOnRelease) {
    qor_test::scratch_directory dir("lockfile");
    const std::string path = dir / "writeacc.dat";
    std::ofstream(path) << "left over";
    int error = 0;
    auto held = sys::lock_file::acquire(path, error);
    ASSERT_NE(held, nullptr) << error;
    // A leftover file is taken over and emptied; while it is held a second acquire fails with
    // EWOULDBLOCK, and after release the file is gone and can be locked again.
    EXPECT_EQ(fs::file_size(path), 0u);  // a leftover is replaced

    EXPECT_EQ(sys::lock_file::acquire(path, error), nullptr);
    EXPECT_EQ(error, EWOULDBLOCK);

    held.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_NE(sys::lock_file::acquire(path, error), nullptr);
}

// A missing parent directory gives ENOENT. A symbolic link at the lock path is refused with ELOOP,
// and the file it points to keeps its 7 bytes.
TEST(LockFileTest, RefusesMissingDirectoriesAndSymbolicLinks) {
    qor_test::scratch_directory dir("lockfile");
    int error = 0;
    EXPECT_EQ(sys::lock_file::acquire(dir / "missing/writeacc.dat", error), nullptr);
    EXPECT_EQ(error, ENOENT);

    const std::string target = dir / "victim";
    std::ofstream(target) << "keep me";
    fs::create_symlink(target, dir / "writeacc.dat");
    EXPECT_EQ(sys::lock_file::acquire(dir / "writeacc.dat", error), nullptr);
    EXPECT_EQ(error, ELOOP);
    EXPECT_EQ(fs::file_size(target), 7u);
}

}  // namespace
