/*
 * Tests the mirn path helpers: splitting a path into directory and file name, setting and reading
 * the working directory, turning names into absolute paths without touching the disk, and creating
 * and removing single directories. Each failure case goes through location_thrown, which yields
 * the location string of the exception a call throws, so a test can check which helper failed.
 * Tests that change the working directory depend on the fixture to restore it, so every test
 * starts from the same directory.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "util_test_support.h"

namespace {

using qor_test::location_thrown;

// Restores the current directory when the test ends.
class PathsTest : public ::testing::Test {
protected:
    // Puts back the directory captured when the fixture object was built, so a test that moved
    // into a scratch directory cannot change how later tests resolve relative names.
    void TearDown() override { std::filesystem::current_path(saved_); }
    // Initialised at construction, so it is captured before SetUp and before the test body can
    // change directory.
    std::filesystem::path saved_ = std::filesystem::current_path();
};

TEST_F(PathsTest, FileAndDirectoryPartsSplitAtTheLastSeparatorOfEitherKind) {
    // A name with no separator gets "." as its directory. A trailing separator gives an empty file
    // name. When the only separator is the leading '/', the directory part is "/" and not an empty
    // string. '/' and '\\' count alike, and whichever comes last decides the split.
    const struct {
        std::string path, directory, file;
    } cases[] = {
        {"name.txt", ".", "name.txt"},
        {"", ".", ""},
        {"x/y\\z", "x", "z"},
        {"x\\y/z", "x", "z"},
        {"a/b/c.so", "a/b", "c.so"},
        {"a\\b\\c.so", "a\\b", "c.so"},
        {"dir/", "dir", ""},
        {"/usr/lib/x.so", "/usr/lib", "x.so"},
        {"/x.so", "/", "x.so"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mirn::directory_part(c.path), c.directory) << c.path;
        EXPECT_EQ(mirn::file_name_part(c.path), c.file) << c.path;
    }
}

TEST_F(PathsTest, ChangeAndGetCurrentDirectory) {
    qor_test::scratch_directory dir("paths");
    mirn::change_current_dir(dir.path().string());
    // The expected value is the canonical form because the scratch path may pass through a
    // symbolic link, while the working directory the system reports is already resolved.
    EXPECT_EQ(mirn::get_current_dir(), std::filesystem::canonical(dir.path()).string());
    EXPECT_EQ(location_thrown([&] { mirn::change_current_dir(dir / "missing"); }),
              "mirn::change_current_dir");
}

TEST_F(PathsTest, CurrentDirectoryLongerThanTheOldLimitIsReturnedWhole) {
    qor_test::scratch_directory dir("paths");
    // Each step adds 61 characters, a separator and 60 'd's, until the path reaches 600. For
    // example, a 50-character base stops after ten steps at 660, because nine steps reach only
    // 599. This checks that get_current_dir returns a long result whole.
    std::filesystem::path deep = std::filesystem::canonical(dir.path());
    while (deep.string().size() < 600) deep /= std::string(60, 'd');
    std::filesystem::create_directories(deep);
    mirn::change_current_dir(deep.string());
    EXPECT_EQ(mirn::get_current_dir(), deep.string());
}

TEST_F(PathsTest, ExpandFilenameFormsAbsoluteNamesThatNeedNotExist) {
    qor_test::scratch_directory dir("paths");
    const std::string cwd = std::filesystem::canonical(dir.path()).string();
    mirn::change_current_dir(cwd);
    // ".." resolves to the parent of the working directory, "/../.." cannot climb above the root,
    // and a trailing '/' is kept. Unlike directory_part, expand_filename does not treat '\\' as a
    // separator, so "a\\b" stays a single name. An empty name throws.
    const struct {
        std::string name, expected;
    } cases[] = {
        {"file.ini", cwd + "/file.ini"},
        {"./sub/../file.ini", cwd + "/file.ini"},
        {"new/dir/", cwd + "/new/dir/"},
        {".", cwd},
        {"..", std::filesystem::path(cwd).parent_path().string()},
        {"/a//b/./c/../d", "/a/b/d"},
        {"/../..", "/"},
        {"/", "/"},
        {"a\\b", cwd + "/a\\b"},
    };
    for (const auto& c : cases) EXPECT_EQ(mirn::expand_filename(c.name), c.expected) << c.name;
    EXPECT_EQ(location_thrown([] { mirn::expand_filename(""); }), "mirn::expand_filename");
}

TEST_F(PathsTest, CreateAndRemoveDirectory) {
    qor_test::scratch_directory dir("paths");
    const std::string made = dir / "made";
    mirn::create_directory(made);
    EXPECT_TRUE(std::filesystem::is_directory(made));
    mirn::create_directory(made);  // already there counts as success

    std::ofstream(made + "/file") << "x";
    // A directory that still holds a file cannot be removed, so the file is deleted first.
    EXPECT_EQ(location_thrown([&] { mirn::remove_directory(made); }), "mirn::remove_directory");
    std::filesystem::remove(made + "/file");
    mirn::remove_directory(made);
    EXPECT_FALSE(std::filesystem::exists(made));

    // Removing a directory that no longer exists fails rather than counting as done.
    EXPECT_EQ(location_thrown([&] { mirn::remove_directory(made); }), "mirn::remove_directory");
    // Only the last component is created, so a missing parent makes the call fail.
    EXPECT_EQ(location_thrown([&] { mirn::create_directory(dir / "no/parent"); }),
              "mirn::create_directory");
    const std::string file = dir / "plain_file";
    std::ofstream(file) << "x";
    // An existing regular file under that name does not count as an existing directory.
    EXPECT_EQ(location_thrown([&] { mirn::create_directory(file); }), "mirn::create_directory");
}

}  // namespace
