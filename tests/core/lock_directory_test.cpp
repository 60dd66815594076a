/*
 * Tests mirn::lock_directory, which claims a directory by holding a writeacc.dat lock file inside
 * it. The first holder of a base gets the base itself. A later holder, in this process or another,
 * gets a sibling named base, then the name, then "_" and eight hex digits. When the object ends,
 * its lock file goes, and so does its directory when nothing else is in it, though a base that
 * existed beforehand stays. lock_in_child holds a lock from a forked process, so holding across
 * processes can be tested.
 */
#include "core/lock_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/exception.h"
#include "util_test_support.h"

namespace {

namespace fs = std::filesystem;

// A held directory is recognized by its lock file alone.
bool holds_lock_file(const std::string& directory) {
    return fs::exists(directory + "/writeacc.dat");
}

// base followed by `name`, "_" and eight lower-case hexadecimal digits.
bool is_random_sibling(const std::string& path, const std::string& base, const std::string& name) {
    // The size check leaves room for exactly eight characters after the prefix, and
    // find_first_not_of requires all of them to be lower-case hex. With base "/t/b" and name "v",
    // "/t/bv_0a1b2c3d" passes.
    const std::string prefix = base + name + "_";
    return path.size() == prefix.size() + 8 && path.starts_with(prefix) &&
           path.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
}

// A lock_directory held by a child process until release() is called.
class lock_in_child {
public:
    // The child writes its lock's path to one pipe, then holds the lock until its read on the
    // other pipe returns 0. The parent reads the path until end of file, which comes only when the
    // child closes its write end, so the constructor returns only once the child holds the lock.
    // Exit status 2 marks a failed write.
    explicit lock_in_child(const std::string& base) {
        int to_parent[2];
        int to_child[2];
        EXPECT_EQ(::pipe(to_parent), 0);
        EXPECT_EQ(::pipe(to_child), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(to_parent[0]);
            ::close(to_child[1]);
            {
                mirn::lock_directory lock(base, "");
                const std::string& path = lock.path();
                if (::write(to_parent[1], path.data(), path.size()) < 0) ::_exit(2);
                ::close(to_parent[1]);
                char ignored;
                // read returns 0 once the parent closes release_fd_, or once the parent has ended.
                while (::read(to_child[0], &ignored, 1) > 0) {
                }
            }
            ::_exit(0);
        }
        ::close(to_parent[1]);
        ::close(to_child[0]);
        // Closing this write end is the signal for the child to let its lock go.
        release_fd_ = to_child[1];
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(to_parent[0], buffer, sizeof buffer)) > 0) path_.append(buffer, n);
        ::close(to_parent[0]);
    }
    ~lock_in_child() { release(); }

    const std::string& path() const { return path_; }

    // Setting pid_ to 0 afterwards keeps the destructor from waiting a second time. The child
    // exits 0 only after its lock_directory has ended, so the lock is gone by the time waitpid
    // returns.
    void release() {
        if (pid_ <= 0) return;
        ::close(release_fd_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    int release_fd_ = -1;
    std::string path_;
};

// After the second and third locks end, only base is left in the scratch directory, so both
// siblings were removed; resetting the first lock then removes base as well.
TEST(LockDirectoryTest, SecondObjectMovesToARandomSiblingAndBothAreRemovedAfterwards) {
    qor_test::scratch_directory dir("lockdir");
    const std::string base = dir / "bundle";
    std::optional<mirn::lock_directory> first(std::in_place, base, "");
    EXPECT_EQ(first->path(), base);
    EXPECT_TRUE(holds_lock_file(base));
    {
        mirn::lock_directory second(base, "");
        EXPECT_TRUE(is_random_sibling(second.path(), base, "")) << second.path();
        EXPECT_TRUE(holds_lock_file(second.path()));
        mirn::lock_directory third(base, "");
        EXPECT_TRUE(is_random_sibling(third.path(), base, "")) << third.path();
        EXPECT_NE(third.path(), second.path());
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    first.reset();
    EXPECT_FALSE(fs::exists(base));
}

// base exists before the first lock, and after release it stays as a directory, with only the lock
// file gone.
TEST(LockDirectoryTest, NamedLockKeepsAnExistingBaseAndPutsTheNameBeforeTheSuffix) {
    qor_test::scratch_directory dir("lockdir");
    const std::string base = dir / "plugins";
    fs::create_directory(base);
    {
        mirn::lock_directory first(base, "viewer");
        EXPECT_EQ(first.path(), base);
        mirn::lock_directory second(base, "viewer");
        EXPECT_TRUE(is_random_sibling(second.path(), base, "viewer")) << second.path();
    }
    EXPECT_TRUE(fs::is_directory(base));
    EXPECT_FALSE(holds_lock_file(base));
}

// A file left inside keeps the directory, but the lock file is still removed.
TEST(LockDirectoryTest, ADirectoryThatStillHoldsFilesStays) {
    qor_test::scratch_directory dir("lockdir");
    const std::string base = dir / "bundle";
    {
        mirn::lock_directory lock(base, "");
        std::ofstream(base + "/left.txt") << "x";
    }
    EXPECT_TRUE(fs::exists(base + "/left.txt"));
    EXPECT_FALSE(holds_lock_file(base));
}

// An empty base stands for the current directory, reported in canonical form. The previous
// directory is set back before the scratch directory is cleaned up.
TEST(LockDirectoryTest, EmptyBaseMeansTheCurrentDirectory) {
    qor_test::scratch_directory dir("lockdir");
    const fs::path saved = fs::current_path();
    fs::current_path(dir.path());
    {
        mirn::lock_directory lock("", "named");
        EXPECT_EQ(lock.path(), fs::canonical(dir.path()).string());
    }
    fs::current_path(saved);
    EXPECT_TRUE(fs::is_directory(dir.path()));
}

// While the child holds base, this process gets a sibling and leaves the child's lock file alone;
// once the child releases, base is free again.
TEST(LockDirectoryTest, DirectoryHeldByAnotherProcessIsLeftToIt) {
    qor_test::scratch_directory dir("lockdir");
    const std::string base = dir / "bundle";
    lock_in_child child(base);
    ASSERT_EQ(child.path(), base);
    {
        mirn::lock_directory mine(base, "");
        EXPECT_TRUE(is_random_sibling(mine.path(), base, "")) << mine.path();
        EXPECT_TRUE(holds_lock_file(base));  // the child's file is untouched
    }
    child.release();
    mirn::lock_directory after(base, "");
    EXPECT_EQ(after.path(), base);
}

TEST(LockDirectoryTest, GivesUpWithCode20005WhenNoLockFileCanBeCreated) {
    qor_test::scratch_directory dir("lockdir");
    const std::string file = dir / "plain_file";
    std::ofstream(file) << "x";
    // Every directory under a plain file fails with "Not a directory". After 100 tries, the lock
    // throws 20005 with an inner exception that says so, and nothing but the file is left in the
    // scratch directory.
    const std::string base = file + "/bundle";  // below a file: nothing can be created
    try {
        mirn::lock_directory lock(base, "");
        ADD_FAILURE() << "locked " << lock.path();
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20005);
        EXPECT_EQ(e.where(), "mirn::lock_directory::lock_directory");
        ASSERT_NE(e.inner(), nullptr);
        EXPECT_NE(e.inner()->description().find("100 directories"), std::string::npos)
            << e.full_text();
        EXPECT_NE(e.inner()->description().find("Not a directory"), std::string::npos)
            << e.full_text();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
